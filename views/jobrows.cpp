#include "store/jobrecord.h"
#include "views/jobrows.h"

#include <algorithm>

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
  const int slot = logs_.AllocateGroup();
  if (JobRecordView(store, jobKey).Size(0) > 0 && hooks_.drawOld) {
    hooks_.drawOld(jobKey, slot);
  }
  return slot;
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
  rows_.push_back(std::move(row));
  store.WriteJobValue(jobKey, "LogoNum", std::to_string(AllocateLogoNum(store, jobKey)));
  store.WriteJobValue(jobKey, "JobNameAddr", std::to_string(rows_.back().handle));
  return RowCount() - 1;
}

void JobRows::LoadJobList(JobStore& store) {
  logs_.Reset();
  if (hooks_.reset) hooks_.reset();
  rows_.clear();
  for (const std::string& jobKey : store.ListJobs()) {
    const int index = AppendRow(store, jobKey, store.ReadJobValue(jobKey, "URL", ""));
    SetJobState(store, jobKey, IntOr(store.ReadJobValue(jobKey, "Phase", "0"), 0));
    // Sizes are 64-bit so that files of 2 GiB and more show correctly.
    const JobRecordView rec(store, jobKey);
    const int64_t size = rec.Size(0);
    const int64_t currsize = rec.CurrSize();
    rows_[index].texts[kColSize] = ThousandsText(size, separator_);
    rows_[index].texts[kColRatio] = RatioText(currsize, size);
  }
  RowsReset();
}

int JobRows::AddRow(JobStore& store, const std::string& jobKey,
                    const std::optional<std::string>& target) {
  const int index =
      AppendRow(store, jobKey, target ? *target : store.ReadJobValue(jobKey, "URL", ""));
  RowsReset();
  return index;
}

int JobRows::FindRow(const JobStore& store, std::string_view jobKey) const {
  const int64_t handle = IntegerOr(store.ReadJobValue(jobKey, "JobNameAddr", ""), 0);
  if (handle == 0) return -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].handle == handle) return static_cast<int>(i);
  }
  return -1;
}

void JobRows::SetJobState(JobStore& store, std::string_view jobKey, int state) {
  const int index = FindRow(store, jobKey);
  if (index < 0) return;
  JobRow& row = rows_[index];
  if (auto caption = StateCaption(state)) row.caption = std::move(*caption);
  row.state = state;
  RowChanged(index);
}

bool JobRows::RemoveRow(std::string_view jobKey) {
  auto it =
      std::find_if(rows_.begin(), rows_.end(), [&](const JobRow& r) { return r.jobKey == jobKey; });
  if (it == rows_.end()) return false;
  rows_.erase(it);
  RowsReset();
  return true;
}

void JobRows::RemoveRowAt(int index) {
  if (index < 0 || index >= RowCount()) return;
  rows_.erase(rows_.begin() + index);
  RowsReset();
}

void JobRows::SetRowText(int index, JobColumn column, std::string text) {
  if (index < 0 || index >= RowCount()) return;
  rows_[index].texts[column] = std::move(text);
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
  const int column = sort_.column;
  if (column < 0 || column > 5) return;
  auto text = [column](const JobRow& r) -> const std::string& {
    return column == 0 ? r.caption : r.texts[column - 1];
  };
  const bool ascending = sort_.ascending;
  std::stable_sort(rows_.begin(), rows_.end(), [&](const JobRow& a, const JobRow& b) {
    const int c = compare(text(a), text(b));
    return ascending ? c < 0 : c > 0;
  });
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
