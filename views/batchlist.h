#pragma once
// The batch dialog's rows as plain data. Sequence mode: one generated address per row. List mode:
// the handed-over addresses with file name, suffix, comment and host, ticked through two filter
// lists (hosts and suffixes) whose first entries stand for all. Sorting uses the job list's sort
// state. The dialog shows what this holds and reports the user's clicks to it.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "views/jobrows.h"

namespace halvoreen {

// Columns of a row: 0 the caption (sequence mode: the address; list mode: the file name), then
// in list mode 1 suffix, 2 comment, 3 host, 4 the address.
enum BatchColumn {
  kBatchCaption = 0,
  kBatchSuffix = 1,
  kBatchComment = 2,
  kBatchHost = 3,
  kBatchUrl = 4
};
inline constexpr int kBatchColumns = 5;

struct BatchRow {
  std::array<std::string, kBatchColumns> texts;
  bool ticked = false;
};

struct FilterEntry {
  std::string caption;
  bool ticked = false;
};

// One row as "OK" takes it: the address and comment of a job to add, or a row passed over.
struct BatchEntry {
  std::string address;
  std::string comment;
  bool skipped = false;
};

// What a standard URI split gives of an address: the host (without user information, port or
// brackets) and the last segment of the path (without query or fragment), both as written.
std::string UriHost(std::string_view address);
std::string UriFileName(std::string_view address);
// The text after the last "." of a file name when it has at most 4 characters, else empty; a
// name without "." is its own suffix when it has at most 4 characters.
std::string FileSuffix(std::string_view fileName);
// The first entry whose caption begins with text, ignoring case (so an empty text matches the
// first entry); -1 when none does.
int FirstMatchingEntry(const std::vector<FilterEntry>& entries, std::string_view text);

class BatchList {
 public:
  explicit BatchList(bool listMode) : listMode_(listMode) {}
  bool listMode() const { return listMode_; }

  // Sequence mode: rows appended at the end (repeats allowed); Clear removes every row.
  void AppendAddresses(const std::vector<std::string>& addresses);
  void Clear() { rows_.clear(); }

  // List mode: a row for each non-empty address, with the comment of the same index; the filter
  // lists get allHost / allSuffix first, then each row's host and suffix unless an entry already
  // matches it. Everything starts unticked.
  void Fill(const std::vector<std::string>& urls, const std::vector<std::string>& comments,
            std::string allHost, std::string allSuffix);

  // A filter entry changed (ticked, unticked or selected; ticked is its state now). The first
  // entry ticked ticks its whole list; another entry unticked unticks the first; then every row
  // is ticked exactly when the first host entry and the first suffix entry matching it are.
  void HostChanged(int index, bool ticked);
  void SuffixChanged(int index, bool ticked);
  // A tick set by hand on a row (until the next filter change).
  void SetRowTicked(int row, bool ticked);

  // A click on column heading `column`: updates the shared sort state and sorts by that column.
  void SortByColumn(SortState& state, int column, const TextCompare& compare);

  // The rows as "OK" takes them, in row order: sequence mode every row with no comment; list
  // mode the ticked rows (the others passed over).
  std::vector<BatchEntry> Entries() const;

  const std::vector<BatchRow>& rows() const { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<FilterEntry>& hosts() const { return hosts_; }
  const std::vector<FilterEntry>& suffixes() const { return suffixes_; }

 private:
  static void ApplyFilterRules(std::vector<FilterEntry>& list, int index, bool ticked);
  void Recompute();

  bool listMode_;
  std::vector<BatchRow> rows_;
  std::vector<FilterEntry> hosts_;
  std::vector<FilterEntry> suffixes_;
};

}  // namespace halvoreen
