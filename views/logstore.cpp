#include "views/logstore.h"

#include <algorithm>
#include <cctype>

#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/numbers.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

constexpr size_t kCaptionMax = 254;  // characters of a stored line shown after its icon digit

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWithNoCase(const std::string& s, size_t at, std::string_view lowerPrefix) {
  if (s.size() - at < lowerPrefix.size()) return false;
  return Lower(s.substr(at, lowerPrefix.size())) == lowerPrefix;
}

int IconOf(const std::string& trimmedLevel) {
  if (trimmedLevel == "Error") return 3;
  if (trimmedLevel == "->>") return 1;
  if (trimmedLevel == "<<-") return 0;
  return 2;  // "Info" and every other level
}

}  // namespace

LogEntry LogAddCommand(int logoNum) { return {"Add", "", logoNum, "Add", ""}; }
LogEntry LogEmptyCommand() { return {"Empty", "", 0, "Empty", ""}; }

LogJobLookup JobStoreLogLookup(const JobStore& store) {
  return [&store](const std::string& jobKey) {
    const JobRecordView rec(store, jobKey);
    return LogJobInfo{rec.LogoNum(), rec.Url()};
  };
}

std::string MaskLogLine(const std::string& line) {
  std::string head = line.substr(0, 4);
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (head == "PASS") return "PASS ********";

  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return line;
  for (std::string_view name : {"authorization:", "proxy-authorization:"}) {
    if (!StartsWithNoCase(line, start, name)) continue;
    const size_t colon = start + name.size();
    const size_t scheme = line.find_first_not_of(" \t", colon);
    if (scheme == std::string::npos) return line;  // nothing to hide
    const size_t schemeEnd = line.find_first_of(" \t", scheme);
    const bool hasCredentials = schemeEnd != std::string::npos &&
                                line.find_first_not_of(" \t", schemeEnd) != std::string::npos;
    // A lone token is the credential itself (no scheme given): hide it whole.
    return (hasCredentials ? line.substr(0, schemeEnd) : line.substr(0, colon)) + " ********";
  }
  return line;
}

std::string MaskLogText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = MaskLogLine(text.substr(pos, end - pos));
    // A password inside an address ("scheme://user:password@host") is hidden too.
    for (size_t at = line.find("://"); at != std::string::npos; at = line.find("://", at + 3)) {
      const size_t authEnd = line.find_first_of("/ \t", at + 3);
      const size_t atSign = line.rfind('@', authEnd == std::string::npos ? line.size() : authEnd);
      if (atSign == std::string::npos || atSign < at + 3) continue;
      const size_t colon = line.find(':', at + 3);
      if (colon == std::string::npos || colon > atSign) continue;
      line.replace(colon + 1, atSign - colon - 1, "********");
    }
    out += line;
    pos = end;
    while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) out += text[pos++];
  }
  return out;
}

void LogStore::Reset() {
  groups_.clear();
  groups_.resize(1);
  firstMaybeFree_ = 0;
}

int LogStore::AllocateGroup() {
  for (size_t i = firstMaybeFree_; i < groups_.size(); ++i) {
    if (!groups_[i]) {
      groups_[i].emplace();
      firstMaybeFree_ = i + 1;
      return static_cast<int>(i);
    }
  }
  groups_.emplace_back(std::in_place);
  firstMaybeFree_ = groups_.size();
  return static_cast<int>(groups_.size() - 1);
}

void LogStore::ReleaseGroup(int slot) {
  if (!HasGroup(slot)) return;
  groups_[slot].reset();
  firstMaybeFree_ = std::min(firstMaybeFree_, static_cast<size_t>(slot));
}

bool LogStore::HasGroup(int slot) const {
  return slot >= 0 && slot < GroupCount() && groups_[slot].has_value();
}

const LogStore::Lines* LogStore::StoredLines(int slot, int connection) const {
  if (!HasGroup(slot) || connection < 0 || connection >= kConnections) return nullptr;
  static const Lines kNoLines;
  return *groups_[slot] ? &(**groups_[slot])[connection] : &kNoLines;
}

void LogStore::EmptyJobLogs(int slot, const std::string& jobKey) {
  if (!currentJob_.empty() && jobKey == currentJob_) ClearView();
  if (HasGroup(slot) && *groups_[slot]) {
    for (Lines& lines : **groups_[slot]) lines.clear();
  }
}

bool LogStore::AcceptForPosting(const LogEntry& entry) {
  return entry.value >= 0 && !Trim(entry.text).empty();
}

void LogStore::Notify(LogViewChange::Kind kind, bool droppedFirst) {
  if (onViewChanged) onViewChanged(LogViewChange{kind, droppedFirst});
}

void LogStore::ClearView() {
  view_.clear();
  Notify(LogViewChange::Cleared);
}

void LogStore::ShowStored(int slot) {
  view_.clear();
  const Lines* lines = StoredLines(slot, logConnection_);
  if (lines) {
    for (const std::string& line : *lines) {
      if (static_cast<int>(view_.size()) > max_) view_.pop_front();
      const unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
      const int icon = std::isdigit(first) ? first - '0' : 0;
      view_.push_back({icon, line.size() > 1 ? line.substr(1, kCaptionMax) : std::string()});
    }
  }
  Notify(LogViewChange::Refilled);
}

void LogStore::StoreLine(Lines& lines, int icon, bool replace, const std::string& composed) {
  if (static_cast<int>(lines.size()) > max_) lines.pop_front();
  if (!replace) {
    lines.push_back(std::to_string(icon) + composed);
  } else if (!lines.empty()) {
    lines.back() = std::to_string(icon) + composed;
  }
}

void LogStore::ShowLine(int icon, bool replace, const std::string& caption) {
  if (replace) {
    if (view_.empty()) return;
    view_.back().caption = caption;
    Notify(LogViewChange::ReplacedLast);
    return;
  }
  const bool dropped = static_cast<int>(view_.size()) > max_;
  if (dropped) view_.pop_front();
  view_.push_back({icon, caption});
  Notify(LogViewChange::Appended, dropped);
}

void LogStore::HandleEntry(const LogEntry& entry, const LogJobLookup& lookup) {
  std::string level = Trim(entry.level);
  if (level == "Add") {
    if (entry.value >= 0) ShowStored(entry.value);  // no job: the list keeps its rows
    return;
  }
  if (level == "Empty") {
    ClearView();
    return;
  }
  if (entry.value < 0 || !lookup) return;
  const LogJobInfo job = lookup(entry.jobKey);
  if (job.logoNum == -1 || !HasGroup(job.logoNum)) return;

  std::string text = entry.text;
  // An enciphered link must not show its server's dialogue, which would reveal the address.
  if (Lower(job.url).starts_with("qvd://")) {
    if (text.find("530") != std::string::npos) {
      level = "Info";
      text += T("Can' t connect to host");
    } else if (text.find("421") == std::string::npos && level != "DInfo" && level != "Error" &&
               text != T("Receiving data...")) {
      level = "Info";
      text = T("Running");
    }
  }
  if (!text.ends_with("\r\n") && text.size() != 1) text += "\r\n";

  const std::string lowerText = Lower(text);
  std::string endMark;
  if (lowerText.find("content-range") != std::string::npos) {
    endMark = "content-range";
  } else if (lowerText.find("content-length") != std::string::npos) {
    endMark = "content-length";
  }

  const int icon = IconOf(level);
  const bool replace = level == "DInfo";
  const int connection = entry.value % kConnections;
  const bool onView =
      !currentJob_.empty() && entry.jobKey == currentJob_ && connection == logConnection_;
  Group& group = *groups_[job.logoNum];
  if (!group) group = std::make_unique<std::array<Lines, kConnections>>();
  Lines& lines = (*group)[connection];

  size_t pos = 0;
  while (pos < text.size()) {
    std::string line;
    const size_t cr = text.find('\r', pos);
    if (cr == std::string::npos) {
      if (text.size() - pos < 3) break;  // a short tail without line end is noise
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, cr - pos);
      pos = cr + 1;
      if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    line = MaskLogLine(line);
    if (!Trim(line).empty()) {
      const std::string caption = entry.timeText + " " + line;
      StoreLine(lines, icon, replace, caption);
      if (onView) ShowLine(icon, replace, caption);
    }
    if (!endMark.empty() && Lower(line).find(endMark) != std::string::npos) break;
  }
}

std::string LogStore::CopyLogText(std::vector<int> selectedRows) const {
  std::sort(selectedRows.begin(), selectedRows.end());
  selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
  std::string out;
  for (int row : selectedRows) {
    if (row >= 0 && row < static_cast<int>(view_.size())) out += "\r\n" + view_[row].caption;
  }
  return out;
}

}  // namespace halvoreen
