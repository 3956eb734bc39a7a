#pragma once
// The preferences as the preferences dialog stores them: the keys of section "BaseOption" it
// writes, in the order it writes them, with their stored forms, and the rule of its number
// boxes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/settings.h"

namespace halvoreen {

// The download folder as stored: "/" appended when missing.
std::string WithTrailingSlash(std::string_view folder);

// DownloadDir, MaxSplit, Priority, Timeout, MaxJobs, Delay, Buffer, LogoLinesMax, AutoSaveJob,
// HttpReferer, HttpUserAgent, Bandwidth, Samplingevery, ScheduleDownload, ScheduleDownloadTime,
// ScheduleHangUp, ScheduleHangUpTime, atonce, RetryFor, MaxSpeed, LimitWindow, LimitWindowSpeed,
// LimitWindowFrom, LimitWindowTo: numbers as decimal text, flags "1" or "0", texts
// without control characters (the file holds one key a line).
std::vector<std::pair<std::string, std::string>> BaseOptionWrites(const Settings& s);
// Writes them in that order in one atomic replacement; other keys and lines stay as they are.
bool WriteBaseOptions(const std::string& settingsFile, const Settings& s);

std::string WithoutControlCharacters(std::string_view text);

// A number box's value: text that is not a whole number counts as min, others are brought to
// the nearest bound.
int NumberBoxValue(std::string_view text, int min, int max);

}  // namespace halvoreen
