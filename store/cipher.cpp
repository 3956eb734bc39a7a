#include "store/cipher.h"

#include <random>

#include "store/inidocument.h"

namespace halvoreen {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int HexPair(std::string_view s, size_t at) {
  if (at + 2 > s.size()) return -1;
  int hi = HexDigit(s[at]), lo = HexDigit(s[at + 1]);
  return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
}

unsigned StartValue() {
  // Any uniformly drawn start value serves; one generator per thread avoids a shared lock.
  thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<unsigned>(0, 255)(gen);
}

}  // namespace

std::string EncipherValue(std::string_view plain, std::string_view key) {
  if (plain.empty()) return {};
  if (key.empty()) key = kDefaultKey;
  const size_t len = key.size();
  std::string out;
  out.resize(2 + 2 * plain.size());
  // Example with key "K" (75) and start value 16: 'A' (65) gives (16+65)%255 = 81, then 81^75 =
  // 26, so the output is "101A". Deciphering gives 26^75 = 81, and 81-16 = 65.
  unsigned s = StartValue();
  out[0] = kHex[s >> 4];
  out[1] = kHex[s & 15];
  size_t i = 0, o = 2;
  for (unsigned char b : plain) {
    s = (s + b) % 255;
    // i runs from 1 to len and then wraps, so the key letters are used in turn.
    i = (i < len) ? i + 1 : 1;
    s ^= static_cast<unsigned char>(key[i - 1]);
    out[o++] = kHex[(s >> 4) & 15];
    out[o++] = kHex[s & 15];
  }
  return out;
}

std::string DecipherValue(std::string_view cipher, std::string_view key) {
  if (TrimBlanks(cipher).empty()) return {};
  if (key.empty()) key = kDefaultKey;
  const size_t len = key.size();
  std::string out;
  int p = HexPair(cipher, 0);
  if (p < 0) return out;
  out.reserve(cipher.size() / 2);
  size_t i = 0;
  for (size_t at = 2; at + 1 < cipher.size(); at += 2) {
    int c = HexPair(cipher, at);
    // A pair that is not hex ends the text there, and what was read so far is returned. An odd
    // last character is ignored.
    if (c < 0) break;
    i = (i < len) ? i + 1 : 1;
    int t = c ^ static_cast<unsigned char>(key[i - 1]);
    out.push_back(static_cast<char>(p < t ? t - p : t - p + 255));
    p = c;
  }
  return out;
}

bool IsEncipheredLink(std::string_view text) {
  return text.size() >= kLinkScheme.size() &&
         EqualsNoCase(text.substr(0, kLinkScheme.size()), kLinkScheme);
}

std::string ReadLinkContent(std::string_view link) {
  if (link.size() <= kLinkScheme.size()) return {};
  return DecipherValue(link.substr(kLinkScheme.size(), 1000), kLinkKey);
}

std::string ReadLinkAddress(std::string_view link) {
  std::string content = ReadLinkContent(link);
  std::string_view t = TrimBlanks(content);
  // The marker is cut only at the very end of the trimmed content; blanks in front of it are kept.
  if (t.size() >= kLinkMarker.size() && t.substr(t.size() - kLinkMarker.size()) == kLinkMarker)
    t.remove_suffix(kLinkMarker.size());
  return std::string(t);
}

}  // namespace halvoreen
