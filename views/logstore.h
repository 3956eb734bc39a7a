#pragma once
// The per-connection job logs kept in memory, and the log list on view (one connection of one
// job). A plain model run on the event loop; the log widget mirrors ViewRows() and is told what
// changed through onViewChanged.

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvoreen {

class JobStore;

// One entry handed to the log writer. value is the connection index (10 x job slot + k); for
// the command "Add" the view slot to show, for "Empty" 0.
struct LogEntry {
  std::string level;  // "Info", "DInfo", "Error", "->> ", "<<- ", or the commands "Add", "Empty"
  std::string jobKey;
  int value = 0;
  std::string text;
  std::string timeText;
};

// The commands carry a text of their own so that posting does not drop them.
LogEntry LogAddCommand(int logoNum);
LogEntry LogEmptyCommand();

// What the log writer needs to know of a job: its view slot (-1 for none) and its URL.
struct LogJobInfo {
  int logoNum = -1;
  std::string url;
};
using LogJobLookup = std::function<LogJobInfo(const std::string& jobKey)>;
// Reads LogoNum (default "-1") and URL from the job store.
LogJobLookup JobStoreLogLookup(const JobStore& store);

struct LogViewRow {
  int icon = 2;  // 3 Error, 2 Info and others, 1 received, 0 sent
  std::string caption;
};

struct LogViewChange {
  enum Kind { Cleared, Refilled, Appended, ReplacedLast };
  Kind kind = Cleared;
  bool droppedFirst = false;  // Appended: the first row went before the new one came
};

class LogStore {
 public:
  static constexpr int kConnections = 10;
  using Lines = std::deque<std::string>;  // icon digit + time text + " " + line

  explicit LogStore(int logoLinesMax = 100) : max_(logoLinesMax) {}
  void SetLogoLinesMax(int max) { max_ = max; }

  // View slots: groups of ten lists, one per connection number. A free group has no lists.
  void Reset();                 // one free group
  int AllocateGroup();          // lowest free group, else a new one at the end
  void ReleaseGroup(int slot);  // the group becomes free
  bool HasGroup(int slot) const;
  int GroupCount() const { return static_cast<int>(groups_.size()); }
  // The stored lines of one connection; nullptr for a free or unknown group.
  const Lines* StoredLines(int slot, int connection) const;
  // A job (re)starts: its ten lists are emptied, and the log list when the job is on view.
  void EmptyJobLogs(int slot, const std::string& jobKey);

  // Posting filter: entries with a blank text or a negative value never reach HandleEntry.
  static bool AcceptForPosting(const LogEntry& entry);
  // Handles one posted entry: the commands, or the entry's lines into the store and the view.
  void HandleEntry(const LogEntry& entry, const LogJobLookup& lookup);

  // The view: which job and connection the log list shows. Setting them does not refill the
  // list; the caller then hands in LogAddCommand(the job's LogoNum).
  void SetCurrentJob(std::string jobKey) { currentJob_ = std::move(jobKey); }
  const std::string& CurrentJob() const { return currentJob_; }
  void SetLogConnection(int connection) { logConnection_ = connection; }
  int LogConnection() const { return logConnection_; }
  const std::deque<LogViewRow>& ViewRows() const { return view_; }

  // "Copy Log": the captions of the given rows (indices into ViewRows, in any order) in list
  // order, each preceded by CR LF.
  std::string CopyLogText(std::vector<int> selectedRows) const;

  std::function<void(const LogViewChange&)> onViewChanged;  // event loop; keep it quick

 private:
  void StoreLine(Lines& lines, int icon, bool replace, const std::string& composed);
  void ShowLine(int icon, bool replace, const std::string& caption);
  void ShowStored(int slot);
  void ClearView();
  void Notify(LogViewChange::Kind kind, bool droppedFirst = false);

  int max_;
  // A taken group gets its ten lists with its first line: thousands of jobs that log nothing
  // cost a pointer each, not ten empty lists.
  using Group = std::unique_ptr<std::array<Lines, kConnections>>;
  std::vector<std::optional<Group>> groups_{1};
  // Every group below this one is taken: the search for a free group starts here, so adding
  // thousands of jobs does not look at every taken group each time.
  size_t firstMaybeFree_ = 0;
  std::string currentJob_;
  int logConnection_ = 0;
  std::deque<LogViewRow> view_;
};

// Hides credentials in one log line: a PASS command becomes "PASS ********", and an
// Authorization or Proxy-Authorization header keeps its name and scheme only.
std::string MaskLogLine(const std::string& line);
// Every line of a text masked, line breaks kept; also hides the password of "scheme://user:pw@".
std::string MaskLogText(const std::string& text);

}  // namespace halvoreen
