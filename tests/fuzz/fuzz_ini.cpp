// The settings file's reader and writer: any text parses, and what is written parses back to
// the same document; read lazily, any text gives the same values and the same written form.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/inidocument.h"
#include "store/settings.h"

using namespace halvoreen;

namespace {
struct Source : TextSource {
  explicit Source(std::string_view t) : text(t) {}
  std::string_view Text() const override { return text; }
  std::string text;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const IniDocument doc = IniDocument::Parse(input);
  const std::string written = doc.Serialize();
  if (IniDocument::Parse(written).Serialize() != written) __builtin_trap();
  const IniDocument lazy = IniDocument::ParseLazily(std::make_shared<Source>(input));
  for (int round = 0; round < 3; ++round)  // looked up in the unread text, then read
    for (const std::string& section : doc.SectionNames())
      for (const IniDocument::Entry& e : doc.Entries(section))
        if (lazy.Find(section, e.key) != std::optional<std::string_view>(e.value)) __builtin_trap();
  if (lazy.Serialize() != written) __builtin_trap();
  // A noted key's values, kept as the text is scanned, are the values a whole reading has.
  const IniDocument noted = IniDocument::ParseLazily(std::make_shared<Source>(input), {"k"});
  std::vector<std::pair<std::string, std::string>> seen, expected;
  noted.ForEachValue("K", [&](std::string_view s, std::string_view v) { seen.emplace_back(s, v); });
  doc.ForEachValue("K",
                   [&](std::string_view s, std::string_view v) { expected.emplace_back(s, v); });
  if (seen != expected) __builtin_trap();
  // Values set in sections still unread (a key of the section, the noted key, a new key) are
  // what a whole reading would hold after the same sets.
  IniDocument whole = IniDocument::Parse(input);
  IniDocument changed = IniDocument::ParseLazily(std::make_shared<Source>(input), {"k"});
  size_t n = 0;
  for (const std::string& section : doc.SectionNames()) {
    if (++n > 4) break;
    const std::vector<IniDocument::Entry> entries = doc.Entries(section);
    const std::string own = entries.empty() ? "K" : entries[n % entries.size()].key;
    for (const std::string& key : {own, std::string("K"), "new" + std::to_string(n)}) {
      whole.Set(section, key, "v" + std::to_string(n));
      changed.Set(section, key, "v" + std::to_string(n));
    }
  }
  if (changed.Serialize() != whole.Serialize()) __builtin_trap();
  for (const std::string& section : whole.SectionNames())
    for (const IniDocument::Entry& e : whole.Entries(section))
      if (changed.Find(section, e.key) != std::optional<std::string_view>(e.value))
        __builtin_trap();
  if (changed.Serialize() != whole.Serialize()) __builtin_trap();
  (void)SettingsFromDocument(doc, 1024);
  // The ordered writer: the input's first line names a key, the rest is the text it goes into.
  const size_t nl = input.find('\n');
  const std::string_view key = input.substr(0, nl == std::string_view::npos ? 0 : nl);
  const std::string_view text = nl == std::string_view::npos ? input : input.substr(nl + 1);
  const std::string set = SetIniValueInText(text, "BaseOption", key, "value");
  (void)EraseIniKeyInText(set, "BaseOption", key);
  return 0;
}
