#include "views/jobrows.h"

#include <algorithm>

#include "store/checksum.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/numbers.h"
#include "store/textforms.h"
#include "store/translation.h"
#include "views/logstore.h"

namespace halvoreen {

std::optional<std::string> StateCaption(int state) {
  static constexpr std::string_view kNames[] = {"Stop", "Loading", "Pause", "Wait", "Done"};
  if (state < 0 || state > 4) return std::nullopt;
  return T(kNames[state]);
}

namespace {

// A stopped job whose complete file failed its checksum says so in its caption, and shows both
// values where a failed run shows its reason.
void ShowChecksumMismatch(JobRow& row, const JobRecordView& rec) {
  auto text = ChecksumMismatchText(rec);
  if (!text) return;
  row.caption = T("Checksum mismatch");
  row.failure = std::move(*text);
}

}  // namespace

void SortState::Click(int clicked) {
  if (clicked == column) {
    ascending = !ascending;
  } else {
    column = clicked;
  }
}

void JobRows::RowChanged(int index) {
  if (onRowChanged) onRowChanged(index);
}

void JobRows::RowsReset() {
  if (batchDepth_ > 0) {
    resetPending_ = true;
    return;
  }
  if (onRowsReset) onRowsReset();
}

void JobRows::EndBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0 || !resetPending_) return;
  resetPending_ = false;
  RowsReset();
}

int JobRows::AllocateLogoNum(const JobStore& store, const std::string& jobKey) {
  // The block map draws a job's map from its block keys when it needs it: nothing to draw here.
  (void)store, (void)jobKey;
  return logs_.AllocateGroup();
}

void JobRows::ReleaseLogoNum(int slot) {
  if (slot < 0) return;
  logs_.ReleaseGroup(slot);
  if (hooks_.release) hooks_.release(slot);
}

int JobRows::AppendRow(JobStore& store, const std::string& jobKey, const std::string& target) {
  JobRow row;
  row.caption = *StateCaption(kStateStop);
  row.texts[kColTarget] = target;
  row.jobKey = jobKey;
  row.handle = nextHandle_++;
  rowOfHandle_[row.handle] = RowCount();
  rows_.push_back(std::move(row));
  JobRecord rec(store, jobKey);
  rec.SetInteger(jobkey::kLogoNum, AllocateLogoNum(store, jobKey));
  rec.SetInteger(jobkey::kJobNameAddr, rows_.back().handle);
  return RowCount() - 1;
}

void JobRows::LoadJobList(JobStore& store) {
  logs_.Reset();
  if (hooks_.reset) hooks_.reset();
  rows_.clear();
  rowOfHandle_.clear();
  const std::vector<std::string> jobs = store.ListJobs();
  rows_.reserve(jobs.size());
  for (const std::string& jobKey : jobs) LoadRow(store, jobKey);
  RowsReset();
}

int JobRows::LoadJob(JobStore& store, const std::string& jobKey) {
  const int index = LoadRow(store, jobKey);
  RowsReset();
  return index;
}

int JobRows::LoadRow(JobStore& store, const std::string& jobKey) {
  const JobRecordView rec(store, jobKey);
  const int index = AppendRow(store, jobKey, rec.Url());
  // The row is new: its state is set here without a change notice (SetJobState would find it
  // through the handle just written).
  JobRow& row = rows_[index];
  // Only "Done" survives a restart: any other stored phase (or a damaged one) shows "Stop".
  const int state = rec.Finished() ? kStateDone : kStateStop;
  row.caption = *StateCaption(state);
  row.state = state;
  ShowChecksumMismatch(row, rec);
  // Sizes are 64-bit so that files of 2 GiB and more show correctly.
  const int64_t size = rec.Size(0);
  const int64_t currsize = rec.CurrSize();
  row.texts[kColSize] = ThousandsText(size, separator_);
  row.texts[kColRatio] = RatioText(currsize, size);
  return index;
}

int JobRows::AddRow(JobStore& store, const std::string& jobKey,
                    const std::optional<std::string>& target) {
  const int index = AppendRow(store, jobKey, target ? *target : JobRecordView(store, jobKey).Url());
  RowsReset();
  return index;
}

int JobRows::FindRow(const JobStore& store, std::string_view jobKey) const {
  const int64_t handle = IntegerOr(store.ReadJobValue(jobKey, jobkey::kJobNameAddr, ""), 0);
  if (handle == 0) return -1;
  auto it = rowOfHandle_.find(handle);
  // A handle left in the record from an earlier run may be that of another job's row now.
  if (it == rowOfHandle_.end() || rows_[it->second].jobKey != jobKey) return -1;
  return it->second;
}

void JobRows::IndexHandles() {
  rowOfHandle_.clear();
  rowOfHandle_.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) rowOfHandle_[rows_[i].handle] = static_cast<int>(i);
}

void JobRows::SetJobState(JobStore& store, std::string_view jobKey, int state) {
  const int index = FindRow(store, jobKey);
  if (index < 0) return;
  JobRow& row = rows_[index];
  if (auto caption = StateCaption(state)) row.caption = std::move(*caption);
  // Speed and time left belong to a run: a job that ended shows none, like one never started.
  if (state == kStateStop || state == kStateDone) {
    row.texts[kColBps].clear();
    row.texts[kColTimeLeft].clear();
  }
  if (state == kStateLoading) row.failure.clear();
  const bool changed = row.state != state;
  row.state = state;
  if (state == kStateStop) ShowChecksumMismatch(row, JobRecordView(store, std::string(jobKey)));
  RowChanged(index);
  if (changed && onStateChanged) onStateChanged(index);
}

bool JobRows::RemoveRow(std::string_view jobKey) {
  auto it =
      std::find_if(rows_.begin(), rows_.end(), [&](const JobRow& r) { return r.jobKey == jobKey; });
  if (it == rows_.end()) return false;
  rows_.erase(it);
  IndexHandles();
  RowsReset();
  return true;
}

void JobRows::RemoveRowAt(int index) {
  if (index < 0 || index >= RowCount()) return;
  rows_.erase(rows_.begin() + index);
  IndexHandles();
  RowsReset();
}

size_t JobRows::RemoveRows(const std::vector<std::string>& jobKeys) {
  std::unordered_map<std::string_view, bool> doomed;
  doomed.reserve(jobKeys.size());
  for (const std::string& key : jobKeys) doomed.emplace(key, false);
  // Each key takes one row, the first that holds it, as RemoveRow does.
  auto end = std::remove_if(rows_.begin(), rows_.end(), [&](const JobRow& r) {
    auto it = doomed.find(r.jobKey);
    if (it == doomed.end() || it->second) return false;
    it->second = true;
    return true;
  });
  const auto removed = static_cast<size_t>(rows_.end() - end);
  if (removed == 0) return 0;
  rows_.erase(end, rows_.end());
  IndexHandles();
  RowsReset();
  return removed;
}

void JobRows::SetRowText(int index, JobColumn column, std::string text) {
  if (index < 0 || index >= RowCount()) return;
  rows_[index].texts[column] = std::move(text);
  RowChanged(index);
}

void JobRows::SetFailure(int index, std::string text) {
  if (index < 0 || index >= RowCount()) return;
  rows_[index].failure = std::move(text);
  RowChanged(index);
}

void JobRows::ApplyProgress(int index, const ProgressTexts& progress) {
  if (index < 0 || index >= RowCount()) return;
  JobRow& row = rows_[index];
  if (progress.speed) row.texts[kColBps] = progress.bpsText;
  row.texts[kColRatio] = progress.ratioText;
  if (progress.timeLeftText) row.texts[kColTimeLeft] = *progress.timeLeftText;
  RowChanged(index);
}

void JobRows::SortByColumn(int column, const TextCompare& compare) {
  sort_.Click(column);
  Sort(compare);
}

void JobRows::Sort(const TextCompare& compare) {
  SortByKeys([](const std::string& text) { return &text; },
             [&compare](const std::string* a, const std::string* b) { return compare(*a, *b); });
}

const std::string& JobRows::SortText(const JobRow& row) const {
  return sort_.column == 0 ? row.caption : row.texts[sort_.column - 1];
}

void JobRows::Reorder(const std::vector<int>& order) {
  std::vector<JobRow> sorted;
  sorted.reserve(rows_.size());
  for (int i : order) sorted.push_back(std::move(rows_[i]));
  rows_ = std::move(sorted);
  IndexHandles();
  RowsReset();
}

void JobRows::RefreshCaptions() {
  for (int i = 0; i < RowCount(); ++i) {
    if (auto caption = StateCaption(rows_[i].state)) {
      rows_[i].caption = std::move(*caption);
      RowChanged(i);
    }
  }
}

}  // namespace halvoreen
