#pragma once
// A job's daily window [start, end) in minutes of the day, from its schedule keys.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

class JobStore;

struct ScheduleWindow {
  int start = 0;   // minute of the day
  int end = 1440;  // exclusive
  bool Contains(int minute) const { return start <= minute && minute < end; }
};

// h:mm as typed: h is the integer before the first ":", m the integer of the (at most two)
// characters right after it. nullopt when either is not a number.
std::optional<int> MinuteOfDayFromText(std::string_view text);
// nullopt when a time that is switched on cannot be read.
std::optional<ScheduleWindow> JobScheduleWindow(const JobStore& store, const std::string& jobKey);
// The local time's hour * 60 + minute.
int CurrentMinuteOfDay();

}  // namespace halvoreen
