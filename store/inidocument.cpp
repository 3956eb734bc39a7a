#include "store/inidocument.h"

namespace halvoreen {
namespace {
inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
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
  std::string current;
  bool inSection = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
    pos = (nl == std::string_view::npos) ? text.size() + 1 : nl + 1;
    std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      current = std::string(TrimBlanks(line.substr(1, line.size() - 2)));
      inSection = true;
      if (!doc.HasSection(current)) {
        doc.sections_.push_back(Section{current, {}, {}});
        doc.index_.emplace(current, doc.sections_.size() - 1);
      }
      continue;
    }
    if (!inSection) continue;
    size_t eq = line.find('=');
    std::string_view key = eq == std::string_view::npos ? line : TrimBlanks(line.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : TrimBlanks(line.substr(eq + 1));
    // A repeated key keeps its first place; the later value wins, as a reader replacing in place.
    doc.Set(current, key, value);
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  size_t total = 0;
  for (const auto& s : sections_) {
    total += s.name.size() + 6;  // "[" name "]" CR LF, then the empty line
    for (const auto& e : s.entries) total += e.key.size() + e.value.size() + 3;
  }
  out.reserve(total + 2);
  for (const auto& s : sections_) {
    out += '[';
    out += s.name;
    out += "]\r\n";
    for (const auto& e : s.entries) {
      out += e.key;
      out += '=';
      out += e.value;
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &sections_[it->second];
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &sections_[it->second];
}

const std::string* IniDocument::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  auto it = s->index.find(key);
  return it == s->index.end() ? nullptr : &s->entries[it->second].value;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{std::string(section), {}, {}});
    index_.emplace(std::string(section), sections_.size() - 1);
    s = &sections_.back();
  }
  auto it = s->index.find(key);
  if (it != s->index.end()) {
    s->entries[it->second].value.assign(value);
    return;
  }
  s->entries.push_back(Entry{std::string(key), std::string(value)});
  s->index.emplace(std::string(key), s->entries.size() - 1);
}

bool IniDocument::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniDocument::EraseSection(std::string_view section) {
  auto it = index_.find(section);
  if (it == index_.end()) return false;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
  Reindex();
  return true;
}

bool IniDocument::EraseKey(std::string_view section, std::string_view key) {
  Section* s = FindSection(section);
  if (!s) return false;
  auto it = s->index.find(key);
  if (it == s->index.end()) return false;
  s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(it->second));
  s->index.clear();
  for (size_t i = 0; i < s->entries.size(); ++i) s->index.emplace(s->entries[i].key, i);
  return true;
}

void IniDocument::Reindex() {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_.emplace(sections_[i].name, i);
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section)) {
    keys.reserve(s->entries.size());
    for (const auto& e : s->entries) keys.push_back(e.key);
  }
  return keys;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

const std::vector<IniDocument::Entry>* IniDocument::Entries(std::string_view section) const {
  const Section* s = FindSection(section);
  return s ? &s->entries : nullptr;
}

}  // namespace halvoreen
