/*
 * Extracts a server's whole-file checksum from Repr-Digest or Digest header values. Each
 * comma-separated member is split at its first "=", the algorithm name is matched
 * case-insensitively, a Repr-Digest value is unwrapped from its colons and parameters, and the
 * base64 is decoded with libcrypto and checked against the algorithm's digest length. The result
 * is a Checksum in lower-case hex; among the readable members a sha-512 one is preferred.
 */
#include "workers/digestheader.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "store/inidocument.h"

namespace halvoreen {
namespace {

// Only the standard alphabet counts; the URL-safe '-' and '_' are rejected.
bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Standard base64, with or without its padding; nullopt for anything else.
std::optional<std::string> DecodeBase64(std::string_view text) {
  size_t padding = 0;
  // At most two '=' are stripped; a third one is left in the text and fails the character check.
  while (!text.empty() && text.back() == '=' && padding < 2) {
    text.remove_suffix(1);
    ++padding;
  }
  for (char c : text)
    if (!IsBase64Char(c)) return std::nullopt;
  // A remainder of one character cannot encode any byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string padded(text);
  while (padded.size() % 4 != 0) padded += '=';
  // Padding that is given must exactly fill the last group: "QUI=" passes (3 + 1 = 4), but "QQ="
  // pads to "QQ==" (4 ≠ 3) and is rejected.
  if (padding > 0 && padded.size() != text.size() + padding) return std::nullopt;
  // The decoder writes 3 bytes per 4 characters; one spare byte is added to the buffer.
  std::vector<unsigned char> out(padded.size() / 4 * 3 + 1);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(padded.data()),
                                static_cast<int>(padded.size()));
  if (n < 0) return std::nullopt;
  // The block decoder counts the padding's bytes as zeros.
  const size_t pad = padded.size() - text.size();
  // Example: "QUI=" decodes to n = 3, minus 1 padding byte gives 2 bytes.
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n) - pad);
}

std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

std::optional<Checksum> Member(std::string_view member, DigestHeader kind) {
  member = TrimBlanks(member);
  // The first '=' splits name from value, so base64 padding stays in the value.
  const size_t eq = member.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view name = TrimBlanks(member.substr(0, eq));
  std::string_view value = TrimBlanks(member.substr(eq + 1));
  ChecksumAlgo algo;
  if (EqualsNoCase(name, "sha-256"))
    algo = ChecksumAlgo::kSha256;
  else if (EqualsNoCase(name, "sha-512"))
    algo = ChecksumAlgo::kSha512;
  else
    return std::nullopt;
  // A structured field's parameters follow the value; none changes what the digest is.
  if (kind == DigestHeader::kReprDigest) {
    // Parameters are cut at ';', and the ":...:" byte-sequence wrapper must be present.
    value = TrimBlanks(value.substr(0, value.find(';')));
    if (value.size() < 2 || value.front() != ':' || value.back() != ':') return std::nullopt;
    value = value.substr(1, value.size() - 2);
  }
  const auto bytes = DecodeBase64(value);
  // Base64 that decodes to any length other than ChecksumBytes(algo) is dropped.
  if (!bytes || bytes->size() != ChecksumBytes(algo)) return std::nullopt;
  return Checksum{algo, Hex(*bytes)};
}

}  // namespace

std::optional<Checksum> ChecksumOfDigestHeader(std::string_view value, DigestHeader kind) {
  std::optional<Checksum> best;
  while (!value.empty()) {
    const size_t comma = value.find(',');
    const auto sum = Member(value.substr(0, comma), kind);
    // The first readable member is kept unless a sha-512 one follows; a later sha-512 replaces an
    // earlier one too.
    if (sum && (!best || sum->algo == ChecksumAlgo::kSha512)) best = sum;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return best;
}

std::optional<Checksum> ServerChecksumOf(std::string_view reprDigest, std::string_view digest) {
  // An empty or unreadable Repr-Digest falls through to Digest.
  if (auto sum = ChecksumOfDigestHeader(reprDigest, DigestHeader::kReprDigest)) return sum;
  return ChecksumOfDigestHeader(digest, DigestHeader::kDigest);
}

}  // namespace halvoreen
