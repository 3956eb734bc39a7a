/*
 * Turns the settings and a job record into limits in bytes per second. Both read KiB/s values and
 * multiply them by 1024; a negative value counts as no limit.
 */
#include "control/speedlimit.h"

#include <algorithm>

#include "control/schedule.h"
#include "store/jobrecord.h"

namespace halvoreen {

int64_t ProgramRate(const Settings& settings, int minuteOfDay) {
  int64_t kib = settings.MaxSpeed;
  if (settings.LimitWindow) {
    const auto from = MinuteOfDayFromText(settings.LimitWindowFrom);
    const auto to = MinuteOfDayFromText(settings.LimitWindowTo);
    // Equal times give an empty window, which is ignored. Example: 22:00 (1320) to 06:00 (360)
    // passes midnight, so 23:00 (1380) and 05:00 (300) lie inside.
    if (from && to && *from != *to) {
      const bool inside = *from < *to ? *from <= minuteOfDay && minuteOfDay < *to
                                      : minuteOfDay >= *from || minuteOfDay < *to;
      if (inside) kib = settings.LimitWindowSpeed;
    }
  }
  return std::max<int64_t>(kib, 0) * 1024;
}

int64_t JobRate(const JobStore& store, const std::string& jobKey) {
  return std::max<int64_t>(JobRecordView(store, jobKey).Integer(jobkey::kMaxSpeed, 0), 0) * 1024;
}

}  // namespace halvoreen
