/*
 * Builds the batch dialog's sequences. DigitSequence and LetterSequence make the running values,
 * and SequenceAddresses puts each between a begin and an end text. Letter values are UTF-8 encoded
 * through AppendUtf8.
 */
#include "control/batchsequence.h"

namespace halvoreen {
namespace {

// Uses one to four bytes by code range, e.g. 233 (é) becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::vector<std::string> DigitSequence(int from, int to, int digits) {
  std::vector<std::string> out;
  if (to < from) return out;
  out.reserve(static_cast<size_t>(to) - static_cast<size_t>(from) + 1);
  // A long long counter lets v <= to end even when to is INT_MAX.
  for (long long v = from; v <= to; ++v) {
    std::string text = std::to_string(v);
    // E.g. 7 with digits 3 becomes "007", while "1234" stays whole.
    if (digits > 0 && static_cast<int>(text.size()) < digits)
      text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    out.push_back(std::move(text));
  }
  return out;
}

std::vector<std::string> LetterSequence(char32_t first, char32_t last) {
  std::vector<std::string> out;
  // Capping last at 0x10FFFF also keeps the ++c loop finite.
  if (last < first || last > 0x10FFFF) return out;
  for (char32_t c = first; c <= last; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    AppendUtf8(text, c);
    out.push_back(std::move(text));
  }
  return out;
}

std::vector<std::string> SequenceAddresses(std::string_view begin,
                                           const std::vector<std::string>& values,
                                           std::string_view end) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const std::string& v : values) {
    std::string address(begin);
    address += v;
    address += end;
    out.push_back(std::move(address));
  }
  return out;
}

}  // namespace halvoreen
