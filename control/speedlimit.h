#pragma once
// Which speed limits hold: the program's from the settings at a minute of the day, and a job's
// from its record.

#include <cstdint>
#include <string>

#include "store/settings.h"

namespace halvoreen {

class JobStore;

// Bytes per second for the whole program at minuteOfDay (0: no limit). Inside the daily window,
// when it is switched on and its times can be read, its own limit holds instead of MaxSpeed; a
// window whose end comes before its start passes midnight.
int64_t ProgramRate(const Settings& settings, int minuteOfDay);

// Bytes per second of the job's own limit (0: none).
int64_t JobRate(const JobStore& store, const std::string& jobKey);

}  // namespace halvoreen
