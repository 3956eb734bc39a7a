#pragma once
// The job list model: one row per job with its state, caption and five column texts, the way a
// row is found from its job (the handle written to JobNameAddr), sorting, and the view-slot
// allocator that ties a job to its log group and block-map picture. Event loop only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/jobstate.h"
#include "views/progressmath.h"

namespace halvoreen {

class JobStore;
class LogStore;

enum JobColumn { kColTarget = 0, kColSize = 1, kColRatio = 2, kColBps = 3, kColTimeLeft = 4 };

// The translated caption of a state 0 "Stop", 1 "Loading", 2 "Pause", 3 "Wait", 4 "Done";
// nullopt for any other number.
std::optional<std::string> StateCaption(int state);

struct JobRow {
  std::string jobKey;      // the row's own copy of the key
  int64_t handle = 0;      // the number written to the job's JobNameAddr
  int state = kStateStop;  // also the state picture
  std::string caption;
  std::array<std::string, 5> texts;  // indexed by JobColumn
  // Why the last run ended early, as the user reads it; empty when it did not (or was stopped).
  std::string failure;
};

// Sort state, shared with the batch dialog's list: column last sorted and direction.
struct SortState {
  int column = 0;
  bool ascending = false;
  // Clicking the column last sorted flips the direction; another column keeps it.
  void Click(int clicked);
};

// Text comparison for sorting: negative, zero or positive like strcmp.
using TextCompare = std::function<int(const std::string&, const std::string&)>;

// What other views do when view slots change (the block map keeps maps by slot).
struct ViewSlotHooks {
  std::function<void()> reset;            // all slots dropped (load)
  std::function<void(int slot)> release;  // slot freed
};

class JobRows {
 public:
  explicit JobRows(LogStore& logs) : logs_(logs) {}
  void SetHooks(ViewSlotHooks hooks) { hooks_ = std::move(hooks); }
  // The thousands separator of the sizes a row is built with (the locale's, set by the front end).
  void SetThousandsSeparator(std::string separator) { separator_ = std::move(separator); }

  // Rebuilds every row from the job index, with fresh view slots and handles.
  void LoadJobList(JobStore& store);
  // Appends the row of one stored job as LoadJobList builds it (a front end that shows only
  // the jobs it works on). Returns the row's index.
  int LoadJob(JobStore& store, const std::string& jobKey);
  // A row for a job being added (add dialogs): state "Stop", the target text (without one, the
  // job's URL), four empty columns; takes a view slot and a handle and writes LogoNum and
  // JobNameAddr. The dialogs write the rest of the record afterwards. Returns the row's index.
  int AddRow(JobStore& store, const std::string& jobKey,
             const std::optional<std::string>& target = std::nullopt);
  // Index of the job's row through its JobNameAddr, or -1.
  int FindRow(const JobStore& store, std::string_view jobKey) const;
  // Sets state and, for 0..4, caption; "Stop" and "Done" empty the speed and time left. Nothing
  // happens for a job without row.
  void SetJobState(JobStore& store, std::string_view jobKey, int state);
  // Removes the row holding this key (by the row's own copy; the job may already be gone from
  // the store). False when there is none.
  bool RemoveRow(std::string_view jobKey);
  void RemoveRowAt(int index);
  // Removes the rows of all these jobs in one pass; returns how many went.
  size_t RemoveRows(const std::vector<std::string>& jobKeys);

  void SetRowText(int index, JobColumn column, std::string text);
  // The reason the job's last run failed (empty: none); a start of the job empties it.
  void SetFailure(int index, std::string text);
  // The effect of a progress notification on the row: ratio, and speed and time left when set.
  void ApplyProgress(int index, const ProgressTexts& progress);

  // A click on a column heading: updates the sort state, then sorts (stable).
  void SortByColumn(int column, const TextCompare& compare);
  void Sort(const TextCompare& compare);
  // The same with each row's text turned into a key once (keyOf), the keys compared by compare
  // (negative, zero or positive): a costly comparison runs on prepared keys.
  template <typename KeyOf, typename KeyCompare>
  void SortByColumnKeys(int column, KeyOf keyOf, KeyCompare compare);
  template <typename KeyOf, typename KeyCompare>
  void SortByKeys(KeyOf keyOf, KeyCompare compare);
  SortState& sortState() { return sort_; }

  // Between these, additions and removals are announced once, at the end of the outermost pair
  // (a batch of thousands of rows costs the views one reset, not one per row).
  void BeginBatch() { ++batchDepth_; }
  void EndBatch();

  // Captions of states 0..4 translated again (language change).
  void RefreshCaptions();

  // View slots. AllocateLogoNum returns the slot taken; the caller writes it to LogoNum.
  int AllocateLogoNum(const JobStore& store, const std::string& jobKey);
  void ReleaseLogoNum(int slot);  // -1: nothing

  const std::vector<JobRow>& Rows() const { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }

  // Repaint requests, on the event loop; keep them quick.
  std::function<void(int index)> onRowChanged;    // one row's texts, caption or state
  std::function<void()> onRowsReset;              // rows added, removed or reordered
  std::function<void(int index)> onStateChanged;  // a row's state became another one

 private:
  int AppendRow(JobStore& store, const std::string& jobKey, const std::string& target);
  int LoadRow(JobStore& store, const std::string& jobKey);
  void RowChanged(int index);
  void RowsReset();
  const std::string& SortText(const JobRow& row) const;
  // Puts the rows in this order (indices of the present rows).
  void Reorder(const std::vector<int>& order);
  void IndexHandles();

  LogStore& logs_;
  ViewSlotHooks hooks_;
  std::string separator_ = ",";
  std::vector<JobRow> rows_;
  // Row handle -> row index, kept with the rows.
  std::unordered_map<int64_t, int> rowOfHandle_;
  int64_t nextHandle_ = 1;
  SortState sort_;
  int batchDepth_ = 0;
  bool resetPending_ = false;
};

template <typename KeyOf, typename KeyCompare>
void JobRows::SortByColumnKeys(int column, KeyOf keyOf, KeyCompare compare) {
  sort_.Click(column);
  SortByKeys(std::move(keyOf), std::move(compare));
}

template <typename KeyOf, typename KeyCompare>
void JobRows::SortByKeys(KeyOf keyOf, KeyCompare compare) {
  if (sort_.column < 0 || sort_.column > 5) return;
  using Key = decltype(keyOf(std::declval<const std::string&>()));
  std::vector<Key> keys;
  keys.reserve(rows_.size());
  for (const JobRow& row : rows_) keys.push_back(keyOf(SortText(row)));
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  const bool ascending = sort_.ascending;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int c = compare(keys[a], keys[b]);
    return ascending ? c < 0 : c > 0;
  });
  Reorder(order);
}

}  // namespace halvoreen
