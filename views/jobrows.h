#pragma once
// The job list model: one row per job with its state, caption and five column texts, the way a
// row is found from its job (the handle written to JobNameAddr), sorting, and the view-slot
// allocator that ties a job to its log group and block-map picture. Event loop only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// What other views do when view slots change (the block map keeps one picture per slot).
struct ViewSlotHooks {
  std::function<void()> reset;  // all slots dropped (load)
  std::function<void(const std::string& jobKey, int slot)>
      drawOld;                            // slot given to a job of known size
  std::function<void(int slot)> release;  // slot freed
};

class JobRows {
 public:
  explicit JobRows(LogStore& logs) : logs_(logs) {}
  void SetHooks(ViewSlotHooks hooks) { hooks_ = std::move(hooks); }
  void SetThousandsSeparator(char separator) { separator_ = separator; }

  // Rebuilds every row from the job index, with fresh view slots and handles.
  void LoadJobList(JobStore& store);
  // A row for a job being added (add dialogs): state "Stop", the target text (without one, the
  // job's URL), four empty columns; takes a view slot and a handle and writes LogoNum and
  // JobNameAddr. The dialogs write the rest of the record afterwards. Returns the row's index.
  int AddRow(JobStore& store, const std::string& jobKey,
             const std::optional<std::string>& target = std::nullopt);
  // Index of the job's row through its JobNameAddr, or -1.
  int FindRow(const JobStore& store, std::string_view jobKey) const;
  // Sets state and, for 0..4, caption. Nothing happens for a job without row.
  void SetJobState(JobStore& store, std::string_view jobKey, int state);
  // Removes the row holding this key (by the row's own copy; the job may already be gone from
  // the store). False when there is none.
  bool RemoveRow(std::string_view jobKey);
  void RemoveRowAt(int index);

  void SetRowText(int index, JobColumn column, std::string text);
  // The effect of a progress notification on the row: ratio, and speed and time left when set.
  void ApplyProgress(int index, const ProgressTexts& progress);

  // A click on a column heading: updates the sort state, then sorts (stable).
  void SortByColumn(int column, const TextCompare& compare);
  void Sort(const TextCompare& compare);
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
  std::function<void(int index)> onRowChanged;  // one row's texts, caption or state
  std::function<void()> onRowsReset;            // rows added, removed or reordered

 private:
  int AppendRow(JobStore& store, const std::string& jobKey, const std::string& target);
  void RowChanged(int index);
  void RowsReset();

  LogStore& logs_;
  ViewSlotHooks hooks_;
  char separator_ = ',';
  std::vector<JobRow> rows_;
  int64_t nextHandle_ = 1;
  SortState sort_;
  int batchDepth_ = 0;
  bool resetPending_ = false;
};

}  // namespace halvoreen
