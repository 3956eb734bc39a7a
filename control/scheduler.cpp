/*
 * Makes the queue's timed decisions over the engine's rows. A row is found by a case-insensitive
 * prefix match of its caption against T of a state word, then confirmed by its state field. Each
 * job's window comes from JobScheduleWindow, and the first unreadable time ends the pass with a
 * message naming the bad text.
 */
#include "control/scheduler.h"

#include <cctype>

#include "control/engine.h"
#include "control/schedule.h"
#include "store/jobrecord.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

bool BeginsNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string ConversionError(const JobStore& store, const std::string& jobKey) {
  const JobRecordView rec(store, jobKey);
  for (const std::string_view key : {jobkey::kScheduleDownloadTime, jobkey::kScheduleHangUpTime}) {
    // Both times are checked whatever their switches say; when both read, the generic message is
    // returned.
    const std::string text = rec.Text(key, "23:59");
    if (!MinuteOfDayFromText(text)) return "'" + text + "' is not a valid time";
  }
  return "Invalid schedule time";
}

}  // namespace

int Scheduler::FindCaption(std::string_view name, int from, bool wrap) const {
  const auto& rows = engine_.rows().Rows();
  const int count = static_cast<int>(rows.size());
  const std::string prefix = T(name);
  for (int i = std::max(from, 0); i < count; ++i)
    if (BeginsNoCase(rows[i].caption, prefix)) return i;
  if (wrap) {
    for (int i = 0; i < std::min(from, count); ++i)
      if (BeginsNoCase(rows[i].caption, prefix)) return i;
  }
  return -1;
}

std::optional<std::string> Scheduler::Tick() {
  const int now = engine_.minuteOfDay();
  // A daily window of the speed limit opens and closes on the minute, like the jobs' windows.
  engine_.ApplySpeedLimits();
  // Each search starts one row after the last match, so every matching row is visited once, in
  // order.
  for (int row = FindCaption("Loading", 0, false); row >= 0;
       row = FindCaption("Loading", row + 1, false)) {
    const JobRow r = engine_.rows().Rows()[row];
    if (r.state != kStateLoading) continue;
    const auto window = JobScheduleWindow(engine_.store(), r.jobKey);
    if (!window) return ConversionError(engine_.store(), r.jobKey);
    if (!window->Contains(now)) engine_.StopJob(r.jobKey);  // the row stays, only its state changes
  }
  return StartNextWaiting();
}

std::optional<std::string> Scheduler::StartNextWaiting() {
  if (engine_.StopAll()) return std::nullopt;
  const int now = engine_.minuteOfDay();
  const auto& rows = engine_.rows().Rows();
  int candidate = -1;
  for (int row = FindCaption("Wait", 0, false); row >= 0;
       row = FindCaption("Wait", row + 1, false)) {
    if (rows[row].state != kStateWait) continue;
    const auto window = JobScheduleWindow(engine_.store(), rows[row].jobKey);
    if (!window) return ConversionError(engine_.store(), rows[row].jobKey);
    if (window->Contains(now)) {
      candidate = row;
      break;
    }
  }
  if (candidate < 0) return std::nullopt;
  // A wrapping search from the candidate returns the candidate itself, since it already matches.
  int r = FindCaption("Wait", candidate, true);
  // A job still stopping in a slot gives way to the next waiting row; the slots are looked at
  // once, in order, and the new row's window is not tested.
  for (int s = 0; s < kJobSlots && r >= 0; ++s) {
    if (rows[r].jobKey == engine_.slots().job(s).SlotJob()) {
      const int count = static_cast<int>(rows.size());
      // Example: with four rows and r = 3, the next search starts at (3 + 1) % 4 = 0.
      r = FindCaption("Wait", (r + 1) % count, true);
    }
  }
  if (r < 0) return std::nullopt;
  const std::string jobKey = rows[r].jobKey;
  // The state is set to Pause before StartJob; a false result from StartJob is reported as a
  // conversion error.
  engine_.rows().SetJobState(engine_.store(), jobKey, kStatePause);
  if (!engine_.StartJob(jobKey)) return ConversionError(engine_.store(), jobKey);
  return std::nullopt;
}

}  // namespace halvoreen
