/*
 * Reads a job's schedule keys into a daily minute window. A switch that is off leaves its edge at
 * the default, 0 for the start or 1440 for the end.
 */
#include "control/schedule.h"

#include <ctime>

#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/numbers.h"

namespace halvoreen {

std::optional<int> MinuteOfDayFromText(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto h = ParseInteger(text.substr(0, colon));
  // Only two characters after the colon are read: "9:305" gives 9 * 60 + 30 = 570.
  auto m = ParseInteger(text.substr(colon + 1, 2));
  if (!h || !m) return std::nullopt;
  return static_cast<int>(*h * 60 + *m);
}

std::optional<ScheduleWindow> JobScheduleWindow(const JobStore& store, const std::string& jobKey) {
  const JobRecordView rec(store, jobKey);
  ScheduleWindow w;
  if (rec.Text(jobkey::kScheduleDownload, "0") == "1") {
    auto m = MinuteOfDayFromText(rec.Text(jobkey::kScheduleDownloadTime, "23:59"));
    if (!m) return std::nullopt;
    w.start = *m;
  }
  if (rec.Text(jobkey::kScheduleHangUp, "0") == "1") {
    auto m = MinuteOfDayFromText(rec.Text(jobkey::kScheduleHangUpTime, "23:59"));
    if (!m) return std::nullopt;
    w.end = *m;
  }
  return w;
}

int CurrentMinuteOfDay() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  // localtime_r writes into the local struct rather than a shared static buffer.
  localtime_r(&t, &local);
  return local.tm_hour * 60 + local.tm_min;
}

}  // namespace halvoreen
