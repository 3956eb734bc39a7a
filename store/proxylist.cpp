/*
 * Turns proxy list entries into their stored value text and back, checks an entry before it is
 * written, and stores, renames and deletes entries by editing the settings file's text.
 * ReadProxyListEntry splits a value at the last occurrence of each delimiter, while ProxyListValue
 * joins the fields in a fixed order with nothing escaped, so CheckProxyListEntry is what keeps a
 * stored entry readable as written. Column widths live in their own section, one COLWIDTHS key per
 * column.
 */
#include "store/proxylist.h"

#include <algorithm>
#include <cstdlib>

#include "store/inidocument.h"
#include "store/numbers.h"
#include "store/settings.h"

namespace halvoreen {
namespace {

constexpr std::string_view kDelimiters = ":@(^)[]";

// The text between the last a and the last b; empty when either is missing or b comes first.
std::string BetweenLast(std::string_view v, char a, char b) {
  const size_t i = v.rfind(a), j = v.rfind(b);
  if (i == std::string_view::npos || j == std::string_view::npos || j <= i) return {};
  return std::string(v.substr(i + 1, j - i - 1));
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::string WidthKey(int column) { return "COLWIDTHS" + std::to_string(column); }

}  // namespace

std::string ProxyListValue(const ProxyListEntry& e) {
  std::string value;
  value.reserve(e.host.size() + e.port.size() + e.type.size() + e.user.size() + e.password.size() +
                10);
  value.append(e.host).append(":").append(e.port).append("@").append(e.type);
  value.append("(").append(e.user).append("^").append(e.password).append(")");
  // The first digit is noCache, the second passive: noCache set and passive clear give "[10]".
  value.append(e.noCache ? "[1" : "[0").append(e.passive ? "1]" : "0]");
  return value;
}

ProxyListEntry ReadProxyListEntry(std::string_view name, std::string_view value) {
  ProxyListEntry e;
  e.name = std::string(name);
  // The host is everything before the last colon, so "[::1]:80@HTTP(^)[11]" gives the host
  // "[::1]".
  const size_t colon = value.rfind(':');
  e.host = colon == std::string_view::npos ? std::string() : std::string(value.substr(0, colon));
  e.port = BetweenLast(value, ':', '@');
  e.type = BetweenLast(value, '@', '(');
  e.user = BetweenLast(value, '(', '^');
  e.password = BetweenLast(value, '^', ')');
  const size_t open = value.rfind('[');
  const std::string_view flags =
      open == std::string_view::npos ? std::string_view() : value.substr(open + 1);
  // A value without "[" clears both flags, although a default-constructed entry has both set; "[1"
  // alone sets only noCache.
  e.noCache = flags.size() > 0 && flags[0] == '1';
  e.passive = flags.size() > 1 && flags[1] == '1';
  return e;
}

std::vector<ProxyListEntry> ReadProxyList(const std::string& settingsFile) {
  std::vector<ProxyListEntry> list;
  for (const IniDocument::Entry& e : ReadSettingSection(settingsFile, kProxyListSection))
    list.push_back(ReadProxyListEntry(e.key, e.value));
  return list;
}

ProxyEntryProblem CheckProxyListEntry(const ProxyListEntry& e) {
  for (const std::string* field : {&e.name, &e.host, &e.port, &e.type, &e.user, &e.password})
    if (HasControlCharacter(*field)) return ProxyEntryProblem::kControlCharacter;
  // Only the check trims the name; the entry is stored under entry.name as given.
  const std::string_view name = TrimBlanks(e.name);
  if (name.empty()) return ProxyEntryProblem::kEmptyName;
  if (name.find('=') != std::string_view::npos || name.front() == '[' || name.front() == ';')
    return ProxyEntryProblem::kNameNotAKey;
  // Compared without case, so "direct connection" is refused too.
  if (EqualsNoCase(name, "Direct Connection")) return ProxyEntryProblem::kReservedName;
  for (const std::string* field : {&e.host, &e.port, &e.user, &e.password})
    if (field->find_first_of(kDelimiters) != std::string::npos)
      return ProxyEntryProblem::kDelimiterInField;
  if (!e.port.empty()) {
    // Digits alone are required first, since ParseInteger would also take " 80" or "+80"; "0080"
    // passes as 80, and a run of digits too long for 64 bits gives 0 and so kBadPort.
    const bool digits =
        std::all_of(e.port.begin(), e.port.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int64_t port = digits ? IntegerOr(e.port, 0) : 0;
    if (port < 1 || port > 65535) return ProxyEntryProblem::kBadPort;
  }
  // An exact, case-sensitive match: "http" is an unknown type.
  if (std::find(kProxyTypes.begin(), kProxyTypes.end(), e.type) == kProxyTypes.end())
    return ProxyEntryProblem::kUnknownType;
  return ProxyEntryProblem::kNone;
}

std::string_view ProxyEntryProblemText(ProxyEntryProblem problem) {
  switch (problem) {
    case ProxyEntryProblem::kNone:
      return "";
    case ProxyEntryProblem::kEmptyName:
      return "The proxy needs a name";
    case ProxyEntryProblem::kNameNotAKey:
      return "A proxy name may not contain \"=\" nor begin with \"[\" or \";\"";
    case ProxyEntryProblem::kReservedName:
      return "\"Direct Connection\" is the name of the built-in entry";
    case ProxyEntryProblem::kControlCharacter:
      return "Line breaks and other control characters cannot be stored";
    case ProxyEntryProblem::kDelimiterInField:
      return "Address, port, user name and password may not contain : @ ( ^ ) [ ]";
    case ProxyEntryProblem::kBadPort:
      return "The port must be a number from 1 to 65535";
    case ProxyEntryProblem::kUnknownType:
      return "Unknown proxy type";
  }
  return "";
}

bool StoreProxyListEntry(const std::string& settingsFile, std::string_view editedName,
                         const ProxyListEntry& entry) {
  // Erase and set run in one UpdateSettingsFile edit, so the file is read and written once.
  // editedName "Work" with entry.name "work" counts as renamed: every "Work" line goes, then
  // "work" is added at the section's insertion point.
  const std::string value = ProxyListValue(entry);
  // The same name, written exactly so, keeps its line; any other change of name (case
  // included, since the key keeps the spelling it was written with) moves the entry.
  const bool renamed = !editedName.empty() && editedName != entry.name;
  return UpdateSettingsFile(settingsFile, [&](std::string_view text) {
    const std::string out =
        renamed ? EraseIniKeyInText(text, kProxyListSection, editedName) : std::string(text);
    return SetIniValueInText(out, kProxyListSection, entry.name, value);
  });
}

bool DeleteProxyListEntry(const std::string& settingsFile, std::string_view name) {
  // A missing settings file counts as done: EraseSetting returns true without creating it.
  return EraseSetting(settingsFile, kProxyListSection, name);
}

// Widths beyond any screen are cut to this.
constexpr int kWidestColumn = 10000;

std::vector<int> ReadProxyListWidths(const std::string& settingsFile) {
  const auto stored = ReadSettingSection(settingsFile, kProxyListWidthSection);
  std::vector<int> widths;
  for (int c = 0; c < kProxyListColumns; ++c) {
    // Keys compare without case and the last matching one wins; a missing or non-numeric value
    // gives 100.
    int width = 100;
    for (const IniDocument::Entry& e : stored)
      if (EqualsNoCase(e.key, WidthKey(c))) width = IntOr(e.value, 100);
    // Clamping before abs keeps INT_MIN away from abs: -250 gives 250, while 20000 and -20000 both
    // give 10000.
    widths.push_back(std::abs(std::clamp(width, -kWidestColumn, kWidestColumn)));
  }
  return widths;
}

bool WriteProxyListWidths(const std::string& settingsFile, const std::vector<int>& widths) {
  std::vector<std::pair<std::string, std::string>> keys;
  // One key for each given width, however many are given, each clamped and made positive as on
  // reading.
  for (size_t c = 0; c < widths.size(); ++c)
    keys.emplace_back(
        WidthKey(static_cast<int>(c)),
        std::to_string(std::abs(std::clamp(widths[c], -kWidestColumn, kWidestColumn))));
  return WriteSettings(settingsFile, kProxyListWidthSection, keys);
}

}  // namespace halvoreen
