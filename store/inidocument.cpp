#include "store/inidocument.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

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
// Values looked up in an unread section's text before the section is read.
constexpr uint8_t kPeeksBeforeRead = 2;

// Whether a "key=value" line of an unread section (written form: keys without "=") holds key.
bool LineHoldsKey(std::string_view line, std::string_view key) {
  return line.size() > key.size() && line[key.size()] == '=' &&
         EqualsNoCase(line.substr(0, key.size()), key);
}

uint32_t KeyHash(std::string_view key) { return static_cast<uint32_t>(NoCaseHash{}(key)); }

// Keys already seen in a section, by a few bits of their hash: a key whose bit is clear is new,
// which spares most lookups while a big file is read.
class SeenKeys {
 public:
  // Marks the hash; true when it was marked before (the key may be there already).
  bool Mark(uint32_t hash) {
    uint64_t& word = bits_[(hash % kSeenBits) / 64];
    const uint64_t bit = uint64_t{1} << (hash % 64);
    const bool was = (word & bit) != 0;
    word |= bit;
    return was;
  }

 private:
  std::array<uint64_t, kSeenBits / 64> bits_{};
};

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

namespace {

// A "[name]" line, once trimmed.
bool IsHeader(std::string_view line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The lines of a text held in memory, from begin (where a line starts) to its end, their
// offsets the whole text's.
class MemoryLines {
 public:
  explicit MemoryLines(std::string_view text, size_t begin = 0) : text_(text), pos_(begin) {}
  bool Next(TextLine& line) {
    if (pos_ >= text_.size()) return false;
    line = NextTextLine(text_, pos_);
    pos_ = line.end;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_;
};

// Walks the sections of a text line by line: onLine(line) for each line inside a section, then
// onSection(name, exact, begin, body, end) for the section, with the offsets of its header
// line, of the line after it and of the next header (or the end). exact tells that the header
// is as SerializeTo writes it. Lines before the first header belong to no section.
template <class Lines, class OnLine, class OnSection>
void WalkSections(Lines& lines, size_t size, OnLine&& onLine, OnSection&& onSection) {
  std::string name;  // a copy: the line's text may not outlive the line
  size_t begin = 0, body = 0;
  bool inSection = false, exact = false;
  TextLine line;
  while (lines.Next(line)) {
    const std::string_view trimmed = TrimBlanks(line.text);
    if (IsHeader(trimmed)) {
      if (inSection) onSection(std::string_view(name), exact, begin, body, line.begin);
      const std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
      name.assign(TrimBlanks(inner));
      // "[" name "]" and CR LF, nothing trimmed away.
      exact = trimmed.size() == line.text.size() && inner.size() == name.size() &&
              line.end - line.begin == line.text.size() + 2;
      begin = line.begin;
      body = line.end;
      inSection = true;
      continue;
    }
    if (inSection) onLine(line);
  }
  if (inSection) onSection(std::string_view(name), exact, begin, body, size);
}

// Tells, one line at a time, whether a section's lines after its header are exactly what
// SerializeTo writes: "key=value" with nothing to trim, CR LF ends, no key twice, no comment,
// and one empty line at the end. Run over every line of a big job file as it loads, so it is
// kept cheap: earlier keys are kept by a quick hash (not the index's) in buckets, and a key is
// compared only with those of the same hash.
class WrittenForm {
 public:
  // noted: keys whose values are kept.
  explicit WrittenForm(const std::vector<std::string>& noted)
      : notedKeys_(noted), noted_(noted.size()), chains_(kBuckets, -1) {
    for (const std::string& key : noted) {
      notedHashes_.push_back(QuickHash(key));
      notedBits_ |= uint64_t{1} << (notedHashes_.back() & 63);
    }
  }
  void Start() {
    ok_ = true;
    ended_ = false;
    for (auto& value : noted_) value.reset();
    for (const SeenKey& k : keys_) chains_[k.hash >> kBucketShift] = -1;
    keys_.clear();
  }
  void Line(const TextLine& line) {
    if (!ok_) return;
    const std::string_view text = line.text;
    if (ended_ || line.end - line.begin != text.size() + 2) {
      ok_ = false;  // a line after the empty one, or one not ending in CR LF
      return;
    }
    if (text.empty()) {
      ended_ = true;
      return;
    }
    size_t eq = 0;
    while (eq < text.size() && text[eq] != '=') ++eq;
    if (eq == text.size() || Blank(text.front()) || Blank(text.back()) || text.front() == ';' ||
        (eq > 0 && Blank(text[eq - 1])) || (eq + 1 < text.size() && Blank(text[eq + 1]))) {
      ok_ = false;
      return;
    }
    const std::string_view key = text.substr(0, eq);
    const uint64_t hash = QuickHash(key);
    int32_t& chain = chains_[hash >> kBucketShift];
    for (int32_t i = chain; i >= 0; i = keys_[static_cast<size_t>(i)].next) {
      const SeenKey& seen = keys_[static_cast<size_t>(i)];
      if (seen.hash == hash && EqualsNoCase(seen.key, key)) {
        ok_ = false;
        return;
      }
    }
    keys_.push_back({hash, key, chain});
    chain = static_cast<int32_t>(keys_.size() - 1);
    if ((notedBits_ >> (hash & 63)) & 1) {
      for (size_t i = 0; i < notedKeys_.size(); ++i)
        if (notedHashes_[i] == hash && EqualsNoCase(key, notedKeys_[i]))
          noted_[i].emplace(text.substr(eq + 1));
    }
  }
  bool Ok() const { return ok_ && ended_; }
  // The noted keys' values in the section, in the order of the keys (none: absent).
  std::vector<std::optional<std::string>> TakeNoted() {
    std::vector<std::optional<std::string>> taken(noted_.size());
    taken.swap(noted_);
    return taken;
  }

 private:
  static constexpr int kBucketBits = 14;
  static constexpr size_t kBuckets = size_t{1} << kBucketBits;
  static constexpr int kBucketShift = 64 - kBucketBits;
  static bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
  // From the first and last eight bytes with the case bit set, and the length: keys equal
  // without case hash alike (other keys may too, which only costs a comparison).
  static uint64_t QuickHash(std::string_view key) {
    const size_t n = std::min<size_t>(key.size(), 8);
    uint64_t head = 0, tail = 0;
    std::memcpy(&head, key.data(), n);
    std::memcpy(&tail, key.data() + key.size() - n, n);
    constexpr uint64_t kCaseBits = 0x2020202020202020ull;
    uint64_t h = ((head | kCaseBits) * 0x9E3779B97F4A7C15ull) ^
                 ((tail | kCaseBits) * 0xC2B2AE3D27D4EB4Full) ^ key.size();
    // A multiplication carries a byte's difference only upwards: fold and mix.
    h ^= h >> 32;
    return h * 0x9E3779B97F4A7C15ull;
  }
  // A key of the section so far (its hash includes its length); next: the one before it in its
  // bucket, or -1.
  struct SeenKey {
    uint64_t hash;
    std::string_view key;  // in the text scanned
    int32_t next;
  };
  const std::vector<std::string>& notedKeys_;
  std::vector<uint64_t> notedHashes_;
  uint64_t notedBits_ = 0;  // a bit of each noted key's hash: most keys are not looked at
  std::vector<std::optional<std::string>> noted_;
  bool ok_ = true, ended_ = false;
  std::vector<int32_t> chains_;  // per bucket, the last key in it, or -1
  std::vector<SeenKey> keys_;
};

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  MemoryLines lines(text);
  WalkSections(
      lines, text.size(), [](const TextLine&) {},
      [&](std::string_view name, bool, size_t, size_t body, size_t end) {
        auto it = doc.index_.find(name);
        Section& s = it == doc.index_.end() ? doc.AddSection(name) : *doc.sections_[it->second];
        s.ReadLines(text.substr(body, end - body));
      });
  return doc;
}

namespace {

// A section as a scan found it.
struct FoundSection {
  std::string name;
  size_t begin, body, end;  // offsets of its header line, of the line after it, of its end
  bool written;             // in the form SerializeTo writes
  std::vector<std::optional<std::string>> noted;  // when written: the noted keys' values
};

template <class Lines>
std::vector<FoundSection> FindSections(Lines& lines, size_t end,
                                       const std::vector<std::string>& noted) {
  std::vector<FoundSection> found;
  WrittenForm form(noted);
  WalkSections(
      lines, end, [&](const TextLine& line) { form.Line(line); },
      [&](std::string_view name, bool exact, size_t begin, size_t body, size_t sectionEnd) {
        const bool written = exact && form.Ok();
        found.push_back({std::string(name), begin, body, sectionEnd, written,
                         written ? form.TakeNoted() : std::vector<std::optional<std::string>>{}});
        form.Start();
      });
  return found;
}

// Where a header line starts near the middle of a text, to scan the halves side by side; 0
// when none is found close by.
size_t MiddleHeader(std::string_view text) {
  constexpr size_t kLook = size_t{1} << 20;
  for (size_t at = text.find('\n', text.size() / 2); at < text.size() / 2 + kLook;
       at = text.find('\n', at + 1)) {
    if (at == std::string_view::npos || at + 1 >= text.size()) break;
    const TextLine line = NextTextLine(text, at + 1);
    if (IsHeader(TrimBlanks(line.text))) return at + 1;
  }
  return 0;
}

}  // namespace

IniDocument IniDocument::ParseLazily(std::shared_ptr<const TextSource> source,
                                     const std::vector<std::string>& noted) {
  const std::string_view text = source->Text();
  // A big text in two halves side by side.
  const size_t split = text.size() >= (size_t{8} << 20) ? MiddleHeader(text) : 0;
  std::vector<FoundSection> found, second;
  auto scanSecond = [&] {
    MemoryLines lines(text, split);
    second = FindSections(lines, text.size(), noted);
  };
  std::thread helper;
  if (split > 0) {
    try {
      helper = std::thread(scanSecond);
    } catch (const std::system_error&) {
      // No thread to be had (a process limit): this one scans both.
    }
  }
  MemoryLines lines(split > 0 ? text.substr(0, split) : text);
  found = FindSections(lines, split > 0 ? split : text.size(), noted);
  if (helper.joinable()) {
    helper.join();
  } else if (split > 0) {
    scanSecond();
  }
  found.insert(found.end(), std::make_move_iterator(second.begin()),
               std::make_move_iterator(second.end()));
  // source stays held here to the end: reading a section that merges with a later one lets the
  // document drop it when no unread section is left, until the next one comes.
  IniDocument doc;
  for (FoundSection& f : found) {
    auto it = doc.index_.find(f.name);
    if (it == doc.index_.end() && f.written) {
      if (!doc.source_) doc.source_ = source;
      Section& s = doc.AddSection(f.name);
      s.unread = text.substr(f.begin, f.end - f.begin);
      s.kept.reserve(noted.size());
      for (size_t k = 0; k < noted.size(); ++k)
        s.kept.push_back({noted[k], std::move(f.noted[k]), false});
      ++doc.unread_;
    } else if (it == doc.index_.end()) {
      // Read at once: a section in another form, or one that merges with an earlier one.
      doc.AddSection(f.name).ReadLines(text.substr(f.body, f.end - f.body));
    } else {
      doc.Read(it->second).ReadLines(text.substr(f.body, f.end - f.body));
    }
  }
  return doc;
}

void IniDocument::Section::ReadLines(std::string_view lines) {
  SeenKeys seen;
  for (const Slot& slot : slots) seen.Mark(slot.hash);
  // Room for the lines at once, so that the buffers do not grow by doubling, leaving their old
  // copies behind, while a big file is read. The slack takes the few values that grow right
  // after loading (a job's row handle and view slot) without copying the whole record to a
  // buffer of twice its size.
  if (slots.empty()) {
    text.reserve(lines.size() + kGrowthSlack);
    slots.reserve(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) + 1 +
                  kGrowthSlack / 64);
  }
  for (size_t pos = 0; pos < lines.size();) {
    const TextLine raw = NextTextLine(lines, pos);
    pos = raw.end;
    const std::string_view line = TrimBlanks(raw.text);
    if (line.empty() || line.front() == ';') continue;
    const size_t eq = line.find('=');
    const std::string_view key =
        eq == std::string_view::npos ? line : TrimBlanks(line.substr(0, eq));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : TrimBlanks(line.substr(eq + 1));
    // A repeated key keeps its first place; the later value wins, as a reader replacing in place.
    const uint32_t hash = KeyHash(key);
    const long found = seen.Mark(hash) ? Lookup(key, hash) : -1;
    if (found < 0) {
      Append(key, hash, value);
    } else {
      Assign(static_cast<size_t>(found), value);
    }
  }
}

std::string IniDocument::Serialize() const {
  size_t total = 0;
  for (const auto& s : sections_) {
    // "[" name "]" CR LF, then the empty line; an unread section as it stands.
    total += s->unread.empty() ? s->name.size() + 6 : s->unread.size();
    for (const Section::Kept& k : s->kept)
      if (k.changed) total += k.key.size() + k.value->size() + 3;
    for (const Slot& e : s->slots) total += e.keySize + e.valueSize + 3;
  }
  std::string out;
  out.reserve(total);
  for (const auto& s : sections_) s->SerializeTo(out);
  return out;
}

void IniDocument::Section::SerializeTo(std::string& out) const {
  if (!unread.empty() && ChangedCount() == 0) {
    out += unread;
    return;
  }
  if (!unread.empty()) {
    // The text in written form, each changed key's line with its new value, the keys it did not
    // hold at the end in the order they were set: what reading the section and setting the
    // values would write. The lines between go out in runs.
    std::vector<size_t> changed;  // that a line can hold: keys in written form have no "="
    for (size_t k = 0; k < kept.size(); ++k)
      if (kept[k].changed && kept[k].key.find('=') == std::string::npos) changed.push_back(k);
    std::vector<bool> met(kept.size(), false);
    const size_t end = unread.size() - 2;  // where the empty line at the end starts
    size_t copied = 0;                     // the text before is out
    for (size_t pos = unread.find('\n') + 1; pos < end;) {
      const size_t nl = unread.find('\n', pos);
      if (nl == std::string_view::npos) break;
      const std::string_view line = unread.substr(pos, nl - 1 - pos);  // without CR LF
      for (const size_t k : changed) {
        const std::string_view key = kept[k].key;
        if (!LineHoldsKey(line, key)) continue;
        out.append(unread, copied, pos + key.size() + 1 - copied);  // through "key="
        out += *kept[k].value;
        copied = nl - 1;  // from the line's CR LF on
        met[k] = true;
        break;
      }
      pos = nl + 1;
    }
    out.append(unread, copied, end - copied);
    for (size_t k = 0; k < kept.size(); ++k) {
      if (!kept[k].changed || met[k]) continue;
      out += kept[k].key;
      out += '=';
      out += *kept[k].value;
      out += "\r\n";
    }
    out += "\r\n";
    return;
  }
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
  snapshot.source_ = source_;
  return snapshot;
}

bool IniDocument::Snapshot::WriteTo(std::string& buffer, size_t pieceSize,
                                    const PieceWriter& write) const {
  buffer.clear();
  // Unread sections lying back to back in the source go out straight from it when they make a
  // big piece together; a short run is copied like the other sections.
  std::string_view run;
  auto endRun = [&] {
    const std::string_view piece = std::exchange(run, {});
    if (piece.size() >= pieceSize / 16) {
      if (!buffer.empty() && !write(buffer)) return false;
      buffer.clear();
      return write(piece);
    }
    buffer.append(piece);
    if (buffer.size() < pieceSize) return true;
    const bool ok = write(buffer);
    buffer.clear();
    return ok;
  };
  for (const auto& s : sections_) {
    if (!s->unread.empty() && s->ChangedCount() == 0) {
      if (run.data() + run.size() == s->unread.data()) {
        run = {run.data(), run.size() + s->unread.size()};
        continue;
      }
      if (!run.empty() && !endRun()) return false;
      run = s->unread;
      continue;
    }
    if (!run.empty() && !endRun()) return false;
    s->SerializeTo(buffer);
    if (buffer.size() < pieceSize) continue;
    if (!write(buffer)) return false;
    buffer.clear();
  }
  if (!run.empty() && !endRun()) return false;
  return buffer.empty() || write(buffer);
}

std::optional<std::string_view> IniDocument::Section::PeekUnread(std::string_view key) const {
  // The text is in written form: "[name]" and "key=value" lines ending in CR LF, keys unique and
  // without "=", then an empty line.
  if (key.find('=') != std::string_view::npos) return std::nullopt;
  for (size_t pos = unread.find('\n') + 1; pos < unread.size();) {
    const size_t nl = unread.find('\n', pos);
    const std::string_view line = unread.substr(pos, nl - 1 - pos);
    if (LineHoldsKey(line, key)) return line.substr(key.size() + 1);
    pos = nl + 1;
  }
  return std::nullopt;
}

const IniDocument::Section::Kept* IniDocument::Section::FindKept(std::string_view key) const {
  for (const Kept& k : kept)
    if (EqualsNoCase(k.key, key)) return &k;
  return nullptr;
}

IniDocument::Section::Kept* IniDocument::Section::FindKept(std::string_view key) {
  return const_cast<Kept*>(std::as_const(*this).FindKept(key));
}

size_t IniDocument::Section::ChangedCount() const {
  return static_cast<size_t>(
      std::count_if(kept.begin(), kept.end(), [](const Kept& k) { return k.changed; }));
}

void IniDocument::Section::Put(std::string_view key, std::string_view value) {
  const uint32_t hash = KeyHash(key);
  const long i = Lookup(key, hash);
  if (i < 0) {
    Append(key, hash, value);
  } else {
    Assign(static_cast<size_t>(i), value);
  }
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

IniDocument::Section& IniDocument::Read(size_t i) const {
  std::shared_ptr<Section>& section = sections_[i];
  if (section->unread.empty()) return *section;
  auto fresh = std::make_shared<Section>();
  fresh->name = section->name;
  const std::string_view text = section->unread;
  fresh->ReadLines(text.substr(text.find('\n') + 1));  // the lines after the header
  for (const Section::Kept& k : section->kept)
    if (k.changed) fresh->Put(k.key, *k.value);
  section = std::move(fresh);
  if (--unread_ == 0) source_.reset();
  return *section;
}

IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  auto it = index_.find(name);
  if (it == index_.end()) return nullptr;
  Read(it->second);
  std::shared_ptr<Section>& section = sections_[it->second];
  // Only this document hands out copies, under its owner's lock: a count of one stays one.
  if (section.use_count() > 1) section = std::make_shared<Section>(*section);
  return section.get();
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &Read(it->second);
}

IniDocument::Section& IniDocument::AddSection(std::string_view name) {
  sections_.push_back(std::make_shared<Section>());
  sections_.back()->name = name;
  index_.emplace(std::string(name), sections_.size() - 1);
  return *sections_.back();
}

std::optional<std::string_view> IniDocument::Find(std::string_view section,
                                                  std::string_view key) const {
  auto it = index_.find(section);
  if (it == index_.end()) return std::nullopt;
  Section& unread = *sections_[it->second];
  // One value of a section is looked up in its text (a search through every record for an
  // address reads none of them); a section used more often is read. Kept values cost nothing.
  if (!unread.unread.empty()) {
    if (const Section::Kept* k = unread.FindKept(key))
      return k->value ? std::optional<std::string_view>(*k->value) : std::nullopt;
    if (unread.peeks < kPeeksBeforeRead) {
      ++unread.peeks;
      return unread.PeekUnread(key);
    }
  }
  const Section* s = &Read(it->second);
  const long i = s->Lookup(key, KeyHash(key));
  if (i < 0) return std::nullopt;
  return s->Value(s->slots[static_cast<size_t>(i)]);
}

void IniDocument::ForEachValue(
    std::string_view key,
    const std::function<void(std::string_view section, std::string_view value)>& visit) const {
  const uint32_t hash = KeyHash(key);
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section* s = sections_[i].get();
    if (!s->unread.empty()) {
      if (const Section::Kept* k = s->FindKept(key)) {
        if (k->value) visit(s->name, *k->value);
      } else if (const auto value = s->PeekUnread(key)) {
        visit(s->name, *value);
      }
      continue;
    }
    s = &Read(i);
    if (const long at = s->Lookup(key, hash); at >= 0)
      visit(s->name, s->Value(s->slots[static_cast<size_t>(at)]));
  }
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (auto it = index_.find(section); it != index_.end() && SetUnread(it->second, key, value))
    return;
  Section* s = FindSection(section);
  if (!s) s = &AddSection(section);
  s->Put(key, value);
}

bool IniDocument::SetUnread(size_t i, std::string_view key, std::string_view value) {
  // Reading a record of a hundred keys for one or two values (a row's handle as the job list
  // is built) costs more than keeping them; a section given more is read.
  constexpr size_t kMostChanged = 8;
  const Section* s = sections_[i].get();
  if (s->unread.empty()) return false;
  const Section::Kept* k = s->FindKept(key);
  if (k && !k->changed && k->value == value) return true;  // the value it has
  if (!(k && k->changed) && s->ChangedCount() >= kMostChanged) return false;
  // A snapshot being written shares the section: it is changed in a copy.
  if (sections_[i].use_count() > 1) sections_[i] = std::make_shared<Section>(*s);
  Section& own = *sections_[i];
  Section::Kept* found = own.FindKept(key);
  if (found && found->value) {
    found->value = std::string(value);
    found->changed = true;
    return true;
  }
  // A key the text does not hold goes after the others, in the order keys are set.
  if (found) own.kept.erase(own.kept.begin() + (found - own.kept.data()));
  own.kept.push_back({std::string(key), std::string(value), true});
  return true;
}

bool IniDocument::HasSection(std::string_view section) const { return index_.contains(section); }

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
    if (!sections_[it->second]->unread.empty() && --unread_ == 0) source_.reset();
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
             s->slots.capacity() * sizeof(Slot) + s->table.capacity() * sizeof(uint32_t) +
             s->kept.capacity() * sizeof(Section::Kept);
    for (const Section::Kept& k : s->kept)
      bytes += (k.key.capacity() > 15 ? k.key.capacity() : 0) +
               (k.value && k.value->capacity() > 15 ? k.value->capacity() : 0);
  }
  // The name index: a node per section (name, number, links) and a bucket array.
  bytes += index_.bucket_count() * sizeof(void*) + index_.size() * (sizeof(std::string) + 32);
  if (source_) bytes += source_->Text().size();
  return bytes;
}

}  // namespace halvoreen
