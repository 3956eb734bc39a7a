/*
 * Parses, validates and formats expected file checksums, and reads them back from a job record.
 * ParseChecksum recognises the written forms and picks the algorithm by name or by digit count. It
 * then hands the hex text to HexOf, which checks the characters and the length and lowers the
 * case. StoredChecksum and ExpectedChecksum reuse the same parser, so a record value is accepted
 * exactly when a typed one would be.
 */
#include "store/checksum.h"

#include <cctype>

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

// The digest lengths all differ, so AlgoOfLength finds at most one match whatever the order.
constexpr ChecksumAlgo kAlgos[] = {ChecksumAlgo::kMd5, ChecksumAlgo::kSha1, ChecksumAlgo::kSha256,
                                   ChecksumAlgo::kSha512};

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string AlgoList() { return "md5, sha-1, sha-256 or sha-512"; }

// The hex value of a known algorithm, or the reason it is not one.
ChecksumParse HexOf(ChecksumAlgo algo, std::string_view hex) {
  ChecksumParse out;
  // Characters are checked before length, so "sha-1=xyz" reports the bad 'x' rather than a wrong
  // count.
  for (char c : hex) {
    if (!IsHexDigit(c)) {
      out.error =
          "the checksum holds a character that is not a hex digit: '" + std::string(1, c) + "'";
      return out;
    }
  }
  const size_t want = ChecksumBytes(algo) * 2;
  if (hex.size() != want) {
    out.error = "a " + std::string(ChecksumAlgoName(algo)) + " checksum has " +
                std::to_string(want) + " hex digits, not " + std::to_string(hex.size());
    return out;
  }
  out.sum = Checksum{algo, Lower(hex)};
  return out;
}

std::optional<ChecksumAlgo> AlgoOfLength(size_t digits) {
  for (ChecksumAlgo a : kAlgos)
    if (ChecksumBytes(a) * 2 == digits) return a;
  return std::nullopt;
}

}  // namespace

std::string_view ChecksumAlgoName(ChecksumAlgo algo) {
  switch (algo) {
    case ChecksumAlgo::kMd5:
      return "md5";
    case ChecksumAlgo::kSha1:
      return "sha-1";
    case ChecksumAlgo::kSha256:
      return "sha-256";
    case ChecksumAlgo::kSha512:
      return "sha-512";
  }
  // Reached only for a value outside the enum; ChecksumBytes likewise returns 0 in that case.
  return "";
}

size_t ChecksumBytes(ChecksumAlgo algo) {
  switch (algo) {
    case ChecksumAlgo::kMd5:
      return 16;
    case ChecksumAlgo::kSha1:
      return 20;
    case ChecksumAlgo::kSha256:
      return 32;
    case ChecksumAlgo::kSha512:
      return 64;
  }
  return 0;
}

std::optional<ChecksumAlgo> ChecksumAlgoNamed(std::string_view name) {
  std::string plain;
  // "SHA_256", "sha-256" and "Sha256" all reduce to "sha256".
  for (char c : name)
    if (c != '-' && c != '_')
      plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (plain == "md5") return ChecksumAlgo::kMd5;
  if (plain == "sha1") return ChecksumAlgo::kSha1;
  if (plain == "sha256") return ChecksumAlgo::kSha256;
  if (plain == "sha512") return ChecksumAlgo::kSha512;
  return std::nullopt;
}

std::string ChecksumText(const Checksum& sum) {
  return std::string(ChecksumAlgoName(sum.algo)) + "=" + sum.hex;
}

ChecksumParse ParseChecksum(std::string_view text) {
  text = TrimBlanks(text);
  // Line endings are stripped repeatedly, with blanks trimmed after each, so a pasted "hex \r\n"
  // ends up as "hex".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
    text = TrimBlanks(text);
  }
  ChecksumParse out;
  if (text.empty()) {
    out.error = "no checksum given";
    return out;
  }
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    out.error = "a checksum is one line";
    return out;
  }
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  const std::string_view first = text.substr(0, end);
  // ALGO=HEX, with nothing after it.
  if (const size_t eq = first.find('='); eq != std::string_view::npos) {
    // The "=" form must fill the whole text, so "md5=<hex> file" is refused.
    if (end != text.size()) {
      out.error = "text after the checksum: " + std::string(TrimBlanks(text.substr(end)));
      return out;
    }
    const std::string_view name = first.substr(0, eq);
    const auto algo = ChecksumAlgoNamed(name);
    if (!algo) {
      out.error = "unknown checksum algorithm '" + std::string(name) + "' (" + AlgoList() + ")";
      return out;
    }
    // An empty value after "=" fails in HexOf on its length: "md5=" reports 32 hex digits wanted,
    // not 0.
    return HexOf(*algo, first.substr(eq + 1));
  }
  // HEX, alone or as the start of a sum tool's line ("HEX  name", "HEX *name").
  for (char c : first) {
    if (!IsHexDigit(c)) {
      out.error = "not a checksum: give ALGO=HEX (" + AlgoList() +
                  "), a line of sha256sum's output or the hex value alone";
      return out;
    }
  }
  // Only a lone "*" is refused. "HEX *name" and "HEX  name" pass, and the name itself is ignored.
  if (end != text.size() && TrimBlanks(text.substr(end)) == "*") {
    out.error = "a sum line names its file after the checksum";
    return out;
  }
  // Sixty-four hex digits, for example, select sha-256.
  const auto algo = AlgoOfLength(first.size());
  if (!algo) {
    out.error = "a checksum of " + std::to_string(first.size()) +
                " hex digits names no known algorithm (32 md5, 40 sha-1, 64 sha-256, 128 sha-512)";
    return out;
  }
  return HexOf(*algo, first);
}

std::optional<Checksum> StoredChecksum(std::string_view value) {
  if (TrimBlanks(value).empty()) return std::nullopt;
  // A value that fails to parse yields an empty sum, so a damaged value reads the same as an
  // absent one.
  return ParseChecksum(value).sum;
}

std::optional<Checksum> ExpectedChecksum(const JobRecordView& rec) {
  // "ServerChecksum" is used when "Checksum" is empty and also when it is damaged.
  if (auto sum = StoredChecksum(rec.Text(jobkey::kChecksum))) return sum;
  return StoredChecksum(rec.Text(jobkey::kServerChecksum));
}

std::optional<std::string> ChecksumMismatchText(const JobRecordView& rec) {
  const std::string got = rec.Text(jobkey::kChecksumGot);
  // Nothing is shown while no received checksum is recorded, or once the job is finished. When no
  // expected value can be read, the text shows "?".
  if (got.empty() || rec.Finished()) return std::nullopt;
  const auto expected = ExpectedChecksum(rec);
  return T("Checksum mismatch") + ": " + T("expected") + " " +
         (expected ? ChecksumText(*expected) : std::string("?")) + ", " + T("got") + " " + got;
}

}  // namespace halvoreen
