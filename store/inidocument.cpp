#include "store/inidocument.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "store/textlines.h"

namespace halvoreen {
namespace {
inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Sections of at least this many keys (the job index, a language) get a hash table; smaller
// ones, such as a job's record of about 170 keys, are searched in order comparing the stored
// hashes first, which costs less memory than a table and about as little time.
constexpr size_t kTableFrom = 256;
constexpr size_t kSeenBits = 4096;
constexpr size_t kGrowthSlack = 256;

uint32_t KeyHash(std::string_view key) { return static_cast<uint32_t>(NoCaseHash{}(key)); }

}  // namespace

size_t NoCaseHash::operator()(std::string_view s) const noexcept {
  // FNV-1a over lower-cased bytes.
  size_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= Lower(c);
    h *= 1099511628211ull;
  }
  return h;
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return EqualsNoCase(a, b);
}

std::string_view TrimBlanks(std::string_view s) noexcept {
  // Blanks are spaces and control characters, as the INI reader of the original form trims.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  size_t current = 0;
  bool inSection = false;
  // Keys already seen in the current section, by a few bits of their hash: a key whose bit is
  // clear is new, which spares most lookups while a big file is read.
  std::vector<uint64_t> seen(kSeenBits / 64);
  auto mark = [&seen](uint32_t hash) {
    uint64_t& word = seen[(hash % kSeenBits) / 64];
    const uint64_t bit = uint64_t{1} << (hash % 64);
    const bool was = (word & bit) != 0;
    word |= bit;
    return was;
  };
  size_t hintText = 0, hintSlots = 0;
  for (size_t pos = 0; pos < text.size();) {
    const TextLine raw = NextTextLine(text, pos);
    pos = raw.end;
    std::string_view line = TrimBlanks(raw.text);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      if (inSection) {
        hintText = doc.sections_[current]->text.size();
        hintSlots = doc.sections_[current]->slots.size();
      }
      const std::string_view name = TrimBlanks(line.substr(1, line.size() - 2));
      inSection = true;
      auto it = doc.index_.find(name);
      if (it == doc.index_.end()) {
        doc.AddSection(name);
        current = doc.sections_.size() - 1;
      } else {
        current = it->second;
      }
      std::fill(seen.begin(), seen.end(), 0);
      Section& s = *doc.sections_[current];
      for (const Slot& slot : s.slots) mark(slot.hash);
      // Room for a section like the one before (job records are alike), so that the buffers
      // do not grow by doubling, leaving their old copies behind, while a big file is read.
      // The slack takes the few values that grow right after loading (a job's row handle and
      // view slot) without copying the whole record to a buffer of twice its size.
      if (s.slots.empty()) {
        s.text.reserve(hintText + kGrowthSlack);
        s.slots.reserve(hintSlots + kGrowthSlack / 64);
      }
      continue;
    }
    if (!inSection) continue;
    size_t eq = line.find('=');
    std::string_view key = eq == std::string_view::npos ? line : TrimBlanks(line.substr(0, eq));
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : TrimBlanks(line.substr(eq + 1));
    // A repeated key keeps its first place; the later value wins, as a reader replacing in place.
    Section& s = *doc.sections_[current];
    const uint32_t hash = KeyHash(key);
    const long found = mark(hash) ? s.Lookup(key, hash) : -1;
    if (found < 0) {
      s.Append(key, hash, value);
    } else {
      s.Assign(static_cast<size_t>(found), value);
    }
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  size_t total = 0;
  for (const auto& s : sections_) {
    total += s->name.size() + 6;  // "[" name "]" CR LF, then the empty line
    for (const Slot& e : s->slots) total += e.keySize + e.valueSize + 3;
  }
  std::string out;
  out.reserve(total);
  for (const auto& s : sections_) s->SerializeTo(out);
  return out;
}

void IniDocument::Section::SerializeTo(std::string& out) const {
  out += '[';
  out += name;
  out += "]\r\n";
  for (const Slot& e : slots) {
    // Key and value lie side by side in the section's text.
    out.append(text, e.at, e.keySize);
    out += '=';
    out.append(text, e.at + e.keySize, e.valueSize);
    out += "\r\n";
  }
  out += "\r\n";
}

IniDocument::Snapshot IniDocument::TakeSnapshot() const {
  Snapshot snapshot;
  snapshot.sections_.assign(sections_.begin(), sections_.end());
  return snapshot;
}

bool IniDocument::Snapshot::WriteTo(std::string& buffer, size_t pieceSize,
                                    const std::function<bool(std::string_view)>& write) const {
  buffer.clear();
  for (const auto& s : sections_) {
    s->SerializeTo(buffer);
    if (buffer.size() < pieceSize) continue;
    if (!write(buffer)) return false;
    buffer.clear();
  }
  return buffer.empty() || write(buffer);
}

long IniDocument::Section::Lookup(std::string_view key, uint32_t hash) const {
  if (table.empty()) {
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i].hash == hash && EqualsNoCase(Key(slots[i]), key)) return static_cast<long>(i);
    return -1;
  }
  const size_t mask = table.size() - 1;
  for (size_t at = hash & mask; table[at] != 0; at = (at + 1) & mask) {
    const Slot& s = slots[table[at] - 1];
    if (s.hash == hash && EqualsNoCase(Key(s), key)) return static_cast<long>(table[at] - 1);
  }
  return -1;
}

void IniDocument::Section::Index(size_t slot) {
  if (slots.size() < kTableFrom) {
    table.clear();
    return;
  }
  if (table.empty() || slots.size() * 2 > table.size()) {
    size_t size = 64;
    while (size < slots.size() * 4) size *= 2;
    table.assign(size, 0);
    for (size_t i = 0; i < slots.size(); ++i) Index(i);
    return;
  }
  const size_t mask = table.size() - 1;
  size_t at = slots[slot].hash & mask;
  while (table[at] != 0) at = (at + 1) & mask;
  table[at] = static_cast<uint32_t>(slot + 1);
}

void IniDocument::Section::Append(std::string_view key, uint32_t hash, std::string_view value) {
  // Offsets are 32-bit: one section holds at most 4 GiB of text.
  if (text.size() + key.size() + value.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("INI section too large");
  slots.push_back(Slot{static_cast<uint32_t>(text.size()), static_cast<uint32_t>(key.size()),
                       static_cast<uint32_t>(value.size()), hash});
  text.append(key);
  text.append(value);
  Index(slots.size() - 1);
}

void IniDocument::Section::Assign(size_t slot, std::string_view value) {
  Slot& s = slots[slot];
  if (value.size() <= s.valueSize) {
    std::copy(value.begin(), value.end(), text.begin() + s.at + s.keySize);
    garbage += s.valueSize - value.size();
    s.valueSize = static_cast<uint32_t>(value.size());
  } else {
    // The entry moves to the end of the text; its old bytes wait for the next rebuild.
    if (text.size() + s.keySize + value.size() > std::numeric_limits<uint32_t>::max())
      throw std::length_error("INI section too large");
    const size_t at = text.size();
    text.append(text, s.at, s.keySize);
    text.append(value);
    garbage += s.keySize + s.valueSize;
    s.at = static_cast<uint32_t>(at);
    s.valueSize = static_cast<uint32_t>(value.size());
  }
  if (garbage > 4096 && garbage * 2 > text.size()) Rebuild();
}

void IniDocument::Section::Rebuild() {
  std::string fresh;
  fresh.reserve(text.size() - std::min(garbage, text.size()));
  for (Slot& s : slots) {
    const size_t at = fresh.size();
    fresh.append(text, s.at, s.keySize + s.valueSize);
    s.at = static_cast<uint32_t>(at);
  }
  text = std::move(fresh);
  garbage = 0;
  table.clear();
  if (!slots.empty()) Index(slots.size() - 1);
}

IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  auto it = index_.find(name);
  if (it == index_.end()) return nullptr;
  std::shared_ptr<Section>& section = sections_[it->second];
  // Only this document hands out copies, under its owner's lock: a count of one stays one.
  if (section.use_count() > 1) section = std::make_shared<Section>(*section);
  return section.get();
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : sections_[it->second].get();
}

IniDocument::Section& IniDocument::AddSection(std::string_view name) {
  sections_.push_back(std::make_shared<Section>(Section{std::string(name), {}, {}, {}, 0}));
  index_.emplace(std::string(name), sections_.size() - 1);
  return *sections_.back();
}

std::optional<std::string_view> IniDocument::Find(std::string_view section,
                                                  std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  const long i = s->Lookup(key, KeyHash(key));
  if (i < 0) return std::nullopt;
  return s->Value(s->slots[static_cast<size_t>(i)]);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) s = &AddSection(section);
  const uint32_t hash = KeyHash(key);
  const long i = s->Lookup(key, hash);
  if (i < 0) {
    s->Append(key, hash, value);
  } else {
    s->Assign(static_cast<size_t>(i), value);
  }
}

bool IniDocument::HasSection(std::string_view section) const {
  return FindSection(section) != nullptr;
}

bool IniDocument::EraseSection(std::string_view section) {
  return EraseSections({std::string(section)}) > 0;
}

size_t IniDocument::EraseSections(const std::vector<std::string>& sections) {
  std::vector<bool> gone(sections_.size(), false);
  size_t erased = 0;
  for (const std::string& name : sections) {
    auto it = index_.find(name);
    if (it == index_.end() || gone[it->second]) continue;
    gone[it->second] = true;
    ++erased;
  }
  if (erased == 0) return 0;
  size_t kept = 0;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (gone[i]) continue;
    if (kept != i) sections_[kept] = std::move(sections_[i]);
    ++kept;
  }
  sections_.resize(kept);
  Reindex();
  return erased;
}

bool IniDocument::EraseKey(std::string_view section, std::string_view key) {
  return EraseKeys(section, {std::string(key)}) > 0;
}

size_t IniDocument::EraseKeys(std::string_view section, const std::vector<std::string>& keys) {
  Section* s = FindSection(section);
  if (!s) return 0;
  std::vector<bool> gone(s->slots.size(), false);
  size_t erased = 0;
  for (const std::string& key : keys) {
    const long i = s->Lookup(key, KeyHash(key));
    if (i < 0 || gone[static_cast<size_t>(i)]) continue;
    gone[static_cast<size_t>(i)] = true;
    ++erased;
  }
  if (erased == 0) return 0;
  size_t kept = 0;
  for (size_t i = 0; i < s->slots.size(); ++i) {
    if (gone[i]) {
      s->garbage += s->slots[i].keySize + s->slots[i].valueSize;
      continue;
    }
    s->slots[kept++] = s->slots[i];
  }
  s->slots.resize(kept);
  s->Rebuild();
  return erased;
}

void IniDocument::Reindex() {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_.emplace(sections_[i]->name, i);
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section)) {
    keys.reserve(s->slots.size());
    for (const Slot& e : s->slots) keys.emplace_back(s->Key(e));
  }
  return keys;
}

size_t IniDocument::KeyCount(std::string_view section) const {
  const Section* s = FindSection(section);
  return s ? s->slots.size() : 0;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& s : sections_) names.push_back(s->name);
  return names;
}

std::vector<IniDocument::Entry> IniDocument::Entries(std::string_view section) const {
  std::vector<Entry> entries;
  if (const Section* s = FindSection(section)) {
    entries.reserve(s->slots.size());
    for (const Slot& e : s->slots)
      entries.push_back(Entry{std::string(s->Key(e)), std::string(s->Value(e))});
  }
  return entries;
}

size_t IniDocument::MemoryUse() const {
  // A section and its count live in one block of about 32 bytes more than the section.
  size_t bytes = sections_.capacity() * sizeof(std::shared_ptr<Section>);
  for (const auto& s : sections_) {
    bytes += sizeof(Section) + 32 + s->name.capacity() + s->text.capacity() +
             s->slots.capacity() * sizeof(Slot) + s->table.capacity() * sizeof(uint32_t);
  }
  // The name index: a node per section (name, number, links) and a bucket array.
  bytes += index_.bucket_count() * sizeof(void*) + index_.size() * (sizeof(std::string) + 32);
  return bytes;
}

}  // namespace halvoreen
