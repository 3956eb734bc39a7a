#include "workers/targetname.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "workers/blocks.h"

namespace halvoreen {
namespace {

// An extension is at most this long, its dot included; a longer tail is part of the stem.
constexpr size_t kMaxExtensionBytes = 16;

// Compressions whose files keep the extension of what they hold: "a.tar.gz" is a ".tar.gz".
bool IsCompressionSuffix(std::string_view ext) {
  for (std::string_view s : {"gz", "bz2", "xz", "zst", "lz", "lzma", "lz4", "z", "br", "lzo"})
    if (EqualsNoCase(ext, s)) return true;
  return false;
}

// A short word with a letter, such as "tar" or "cpio" (not the "2" of "v1.2.gz").
bool IsInnerExtension(std::string_view part) {
  if (part.empty() || part.size() > 4) return false;
  bool letter = false;
  for (unsigned char c : part) {
    if (!std::isalnum(c)) return false;
    letter = letter || std::isalpha(c);
  }
  return letter;
}

// Where name's extension begins; name.size() when it has none. A leading dot (".profile") and a
// dot at the end ("name.") make no extension.
size_t ExtensionStart(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() ||
      name.size() - dot > kMaxExtensionBytes)
    return name.size();
  const size_t inner = name.rfind('.', dot - 1);
  if (inner != std::string::npos && inner > 0 && name.size() - inner <= kMaxExtensionBytes &&
      IsCompressionSuffix(std::string_view(name).substr(dot + 1)) &&
      IsInnerExtension(std::string_view(name).substr(inner + 1, dot - inner - 1)))
    return inner;
  return dot;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string SafeFileName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\')
      out.push_back('_');
    else if (c >= 32 && c != 127)
      out.push_back(static_cast<char>(c));
  }
  std::string_view t = TrimBlanks(out);
  out = std::string(t);
  if (out.empty() || out == "." || out == "..") out = "download";
  return ShortenedFileName(out, kMaxFileNameBytes);
}

std::string ShortenedFileName(const std::string& name, size_t maxBytes) {
  if (name.size() <= maxBytes) return name;
  // The extension (what follows the last ".") is kept; the stem is cut, never inside a UTF-8
  // sequence.
  const size_t dot = name.rfind('.');
  const std::string ext =
      dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes
          ? name.substr(dot)
          : "";
  size_t keep = maxBytes > ext.size() ? maxBytes - ext.size() : 0;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + ext;
}

std::string NumberedFileName(const std::string& name, int n) {
  if (n <= 0) return name;
  const size_t start = ExtensionStart(name);
  const std::string ext = name.substr(start);
  const std::string number = " (" + std::to_string(n) + ")";
  size_t keep = start;
  const size_t room = kMaxFileNameBytes - std::min(kMaxFileNameBytes, ext.size() + number.size());
  if (keep > room) {
    keep = room;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  return name.substr(0, keep) + number + ext;
}

bool TargetTaken(const JobStore& store, const std::string& path, const std::string& self) {
  return Exists(path) || Exists(PartialPath(path)) ||
         store.OtherJobHasValue(jobkey::kLocalFile, path, self);
}

std::optional<std::string> FreeFileName(const JobStore& store, const std::string& folder,
                                        const std::string& name, const std::string& self) {
  for (int n = 0; n <= kNumberedNames; ++n) {
    std::string candidate = NumberedFileName(name, n);
    if (!TargetTaken(store, folder + candidate, self)) return candidate;
  }
  return std::nullopt;
}

}  // namespace halvoreen
