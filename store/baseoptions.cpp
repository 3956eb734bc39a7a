/*
 * Turns the preferences into the key and value texts of their section, and gives the number boxes
 * their clamping rule. BaseOptionWrites builds the ordered list from a copy of the settings, so
 * the caller's values stay untouched. WriteBaseOptions only hands that list, with the section
 * name, to WriteSettings.
 */
#include "store/baseoptions.h"

#include <algorithm>

#include "store/numbers.h"

namespace halvoreen {

std::string WithTrailingSlash(std::string_view folder) {
  std::string out(folder);
  // An empty folder becomes "/".
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string WithoutControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Only bytes below 0x20 and the byte 0x7f are dropped. Bytes from 0x80 up stay, so UTF-8 text
    // keeps its letters.
    if (u >= 0x20 && u != 0x7f) out += c;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> BaseOptionWrites(const Settings& settings) {
  // A pasted line break would end the line early and let the rest pose as keys or sections.
  Settings s = settings;
  for (std::string* text : {&s.DownloadDir, &s.HttpReferer, &s.HttpUserAgent,
                            &s.ScheduleDownloadTime, &s.ScheduleHangUpTime})
    *text = WithoutControlCharacters(*text);
  auto n = [](int v) { return std::to_string(v); };
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  // "atonce" is stored as "1" only when it is exactly "1"; any other value is stored as "0".
  // Negative speeds are stored as 0.
  return {
      {"DownloadDir", WithTrailingSlash(s.DownloadDir)},
      {"MaxSplit", n(s.MaxSplit)},
      {"Priority", n(s.Priority)},
      {"Timeout", n(s.Timeout)},
      {"MaxJobs", n(s.MaxJobs)},
      {"Delay", n(s.Delay)},
      {"Buffer", n(s.Buffer)},
      {"LogoLinesMax", n(s.LogoLinesMax)},
      {"AutoSaveJob", n(s.AutoSaveJob)},
      {"HttpReferer", s.HttpReferer},
      {"HttpUserAgent", s.HttpUserAgent},
      {"Bandwidth", n(s.Bandwidth)},
      {"Samplingevery", n(s.Samplingevery)},
      {"ScheduleDownload", flag(s.ScheduleDownload)},
      {"ScheduleDownloadTime", s.ScheduleDownloadTime},
      {"ScheduleHangUp", flag(s.ScheduleHangUp)},
      {"ScheduleHangUpTime", s.ScheduleHangUpTime},
      {"atonce", s.atonce == "1" ? "1" : "0"},
      {"RetryFor", n(s.RetryFor)},
      {"MaxSpeed", n(std::max(s.MaxSpeed, 0))},
      {"LimitWindow", flag(s.LimitWindow)},
      {"LimitWindowSpeed", n(std::max(s.LimitWindowSpeed, 0))},
      {"LimitWindowFrom", WithoutControlCharacters(s.LimitWindowFrom)},
      {"LimitWindowTo", WithoutControlCharacters(s.LimitWindowTo)},
  };
}

bool WriteBaseOptions(const std::string& settingsFile, const Settings& s) {
  return WriteSettings(settingsFile, kBaseOption, BaseOptionWrites(s));
}

int NumberBoxValue(std::string_view text, int min, int max) {
  const auto value = ParseInteger(text);
  if (!value) return min;
  // When max is below min, the upper bound is raised to min, which keeps clamp's precondition. The
  // comparison is done in 64 bits. With min 1 and max 16, "40" gives 16 and "abc" gives 1.
  return static_cast<int>(std::clamp<int64_t>(*value, min, std::max(min, max)));
}

}  // namespace halvoreen
