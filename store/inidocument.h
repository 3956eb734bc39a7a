#pragma once
// An INI-form document held in memory: ordered sections of ordered keys, names compared
// without case. Shared by the job file, the settings file and the language file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace halvoreen {

// Case-insensitive (ASCII) hash and equality for name lookups without allocation.
struct NoCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept;
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;
bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept;
std::string_view TrimBlanks(std::string_view s) noexcept;

class IniDocument {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };

  // Reading rules: lines trimmed, empty and ";" lines skipped, "[name]" opens a section,
  // lines before the first section ignored, other lines split at the first "=".
  static IniDocument Parse(std::string_view text);
  // Sections in store order, keys in order of first write, CR LF line ends, an empty line
  // after each section.
  std::string Serialize() const;

  const std::string* Find(std::string_view section, std::string_view key) const;
  // Replaces an existing value in place, else appends the key (and the section) at the end.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool HasSection(std::string_view section) const;
  bool EraseSection(std::string_view section);
  bool EraseKey(std::string_view section, std::string_view key);
  // Keys of a section in file order (empty when the section is absent).
  std::vector<std::string> Keys(std::string_view section) const;
  std::vector<std::string> SectionNames() const;
  const std::vector<Entry>* Entries(std::string_view section) const;

 private:
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual> index;
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  void Reindex();

  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual> index_;
};

}  // namespace halvoreen
