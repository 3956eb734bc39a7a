#pragma once
// An INI-form document held in memory: ordered sections of ordered keys, names compared
// without case. Shared by the job file, the settings file and the language file. Compact, so
// that a job file of thousands of jobs costs little more than its text: each section keeps its
// keys and values back to back in one buffer, with a table of 16 bytes per key. A big job file
// can also be read lazily, each section left in the file's text until it is first used.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/atomicfile.h"
#include "store/textsource.h"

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
  // The same document, read lazily: a section already in the form Serialize writes stays in the
  // source's text (about 150 bytes each) until it is first used, and is written out as those
  // bytes while it is unused; other sections are read at once. The document and its snapshots
  // keep the source alive. Using a section changes the document's tables, so such a document
  // needs its owner's lock also for reading. noted: keys whose values each unread section keeps
  // a copy of, taken as the text is scanned, so that lookups of those keys (a job's address
  // among thousands of records, what a job's row shows) touch no section's text. A few values
  // set in an unread section are kept beside its text the same way, until it is read.
  static IniDocument ParseLazily(std::shared_ptr<const TextSource> source,
                                 const std::vector<std::string>& noted = {});
  // Sections in store order, keys in order of first write, CR LF line ends, an empty line
  // after each section.
  std::string Serialize() const;

  // The document at one moment, to be written out while the document goes on changing. Taking
  // one costs a pointer per section: the sections are shared, and a section that changes
  // afterwards is copied first.
  class Snapshot;
  Snapshot TakeSnapshot() const;

  // The stored value; the view is valid until the document's next call.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  // Visits each section that holds key, in store order, with its value (valid during the call).
  // Unread sections are looked into without being read or counted as used.
  void ForEachValue(
      std::string_view key,
      const std::function<void(std::string_view section, std::string_view value)>& visit) const;
  // Replaces an existing value in place, else appends the key (and the section) at the end.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool HasSection(std::string_view section) const;
  bool EraseSection(std::string_view section);
  bool EraseKey(std::string_view section, std::string_view key);
  // Many at once, in one pass over the document: what is absent is skipped. Return how many
  // were erased.
  size_t EraseSections(const std::vector<std::string>& sections);
  size_t EraseKeys(std::string_view section, const std::vector<std::string>& keys);
  // Keys of a section in file order (empty when the section is absent).
  std::vector<std::string> Keys(std::string_view section) const;
  size_t KeyCount(std::string_view section) const;
  std::vector<std::string> SectionNames() const;
  // Copies of a section's keys and values in file order (empty when the section is absent).
  std::vector<Entry> Entries(std::string_view section) const;
  // Bytes held by the document's buffers and tables, and by its source while it needs it.
  size_t MemoryUse() const;
  // Sections still in the source's text, unread.
  size_t UnreadCount() const { return unread_; }

 private:
  // One key of a section: the key's bytes at `at` in the section's text, its value right after.
  struct Slot {
    uint32_t at;
    uint32_t keySize;
    uint32_t valueSize;
    uint32_t hash;  // of the key, without case
  };
  struct Section {
    // Appends "[name]", the "key=value" lines and the empty line that ends a section.
    void SerializeTo(std::string& out) const;
    // Reads "key=value" lines into the section (the lines after its header).
    void ReadLines(std::string_view lines);

    std::string name;
    // Set while the section is unread: its whole text in the source, header and empty line
    // included, exactly as SerializeTo would write it.
    std::string_view unread;
    uint8_t peeks = 0;  // values looked up in the unread text
    // While unread: the noted keys' values (none: the key is absent), and values set since the
    // scan (changed). Looked up before the text; the changed ones go into the section when it
    // is read, and into its written form.
    struct Kept {
      std::string key;
      std::optional<std::string> value;
      bool changed;
    };
    std::vector<Kept> kept;
    const Kept* FindKept(std::string_view key) const;
    Kept* FindKept(std::string_view key);
    size_t ChangedCount() const;
    std::optional<std::string_view> PeekUnread(std::string_view key) const;
    std::string text;
    std::vector<Slot> slots;
    // Open-addressed table of slot numbers + 1, only for sections of many keys.
    std::vector<uint32_t> table;
    size_t garbage = 0;  // bytes of text no slot refers to any more

    std::string_view Key(const Slot& s) const { return {text.data() + s.at, s.keySize}; }
    std::string_view Value(const Slot& s) const {
      return {text.data() + s.at + s.keySize, s.valueSize};
    }
    // The slot number of key, or -1.
    long Lookup(std::string_view key, uint32_t hash) const;
    void Append(std::string_view key, uint32_t hash, std::string_view value);
    void Put(std::string_view key, std::string_view value);  // as Set does
    void Assign(size_t slot, std::string_view value);
    void Rebuild();  // text without garbage, table anew
    void Index(size_t slot);
  };
  // The section to change: a copy of its own first when a snapshot shares it.
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  Section& AddSection(std::string_view name);
  // Section i with its keys read: an unread section is replaced by one read from its text.
  Section& Read(size_t i) const;
  // Keeps a value set in unread section i beside its text; false when the section is to be read
  // for it instead.
  bool SetUnread(size_t i, std::string_view key, std::string_view value);
  void Reindex();

  // Mutable: reading a lazily parsed document reads its sections.
  mutable std::vector<std::shared_ptr<Section>> sections_;
  std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual> index_;
  // The text unread sections lie in, held while any is left; how many are left.
  mutable std::shared_ptr<const TextSource> source_;
  mutable size_t unread_ = 0;
};

class IniDocument::Snapshot {
 public:
  // The text as Serialize gives it, in pieces: buffer collects about pieceSize bytes at a
  // time, which write receives. Stops and returns false when write does.
  bool WriteTo(std::string& buffer, size_t pieceSize, const PieceWriter& write) const;

 private:
  friend class IniDocument;
  std::vector<std::shared_ptr<const Section>> sections_;
  std::shared_ptr<const TextSource> source_;
};

}  // namespace halvoreen
