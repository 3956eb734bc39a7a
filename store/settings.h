#pragma once
// The settings file: program-wide options in plain text, read whole by LoadSettings and written
// key by key at once.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/inidocument.h"

namespace halvoreen {

inline constexpr std::string_view kBaseOption = "BaseOption";
inline constexpr std::string_view kDefaultUserAgent = "Halvoreen/Beta 0.30C";
inline constexpr std::string_view kDirectConnection = "Direct Connection";

// The current settings: one value per key of section "BaseOption".
struct Settings {
  std::string DownloadDir;
  int MaxSplit = 5;
  int Priority = 1;
  std::string atonce = "1";
  int Timeout = 60;
  int Delay = 1;
  // Seconds without a received byte after which a job stops retrying failures that may heal;
  // 0: every failure ends by the ten-failure rule.
  int RetryFor = 600;
  int Buffer = 8192;
  std::string HttpReferer;
  std::string HttpUserAgent{kDefaultUserAgent};
  std::string HttpProxyDefault{kDirectConnection};
  std::string FtpProxyDefault{kDirectConnection};
  int MaxJobs = 5;
  int LogoLinesMax = 100;
  int AutoSaveJob = 512;
  int Bandwidth = 50;
  int Samplingevery = 5;
  bool ScheduleDownload = false;
  std::string ScheduleDownloadTime = "23:59";
  bool ScheduleHangUp = false;
  std::string ScheduleHangUpTime = "23:59";
  int ClipMonitor = 0;
  int DropBasket = 0;
  int HistogramBar = 1;
  // The speed limit of the whole program in KiB/s (0: none), and another one that holds instead
  // inside a daily window (which may pass midnight).
  int MaxSpeed = 0;
  bool LimitWindow = false;
  int LimitWindowSpeed = 0;
  std::string LimitWindowFrom = "8:00";
  std::string LimitWindowTo = "18:00";
  // Address of the proxy list that proxy import fetches; empty: none is set.
  std::string ProxyListUrl;

  // Derived when loading.
  int BlockMapWidth = 0;        // screen width - 30
  int BlockCellsPerRow = 0;     // BlockMapWidth / 10
  int HistogramIntervalMs = 0;  // Samplingevery * 1000
};

// Reads the settings file (missing file or keys give the defaults), with lenient integers,
// the schedule flags on only for "1", and the normalisations (empty User-Agent, MaxSplit and
// Priority outside 1..10 become 1). The screen width gives the block-map geometry.
Settings LoadSettings(const std::string& settingsFile, int screenWidth);
Settings SettingsFromDocument(const IniDocument& doc, int screenWidth);

// One key read directly from the file; the default when file, section or key is absent.
std::string ReadSetting(const std::string& settingsFile, std::string_view section,
                        std::string_view key, std::string_view def);
// The entries of one section in file order (empty when absent).
std::vector<IniDocument::Entry> ReadSettingSection(const std::string& settingsFile,
                                                   std::string_view section);
// Writes one key at once: creates file, section or key as needed; every other line of the file
// stays as it was. Atomic, mode 0600. False when the file cannot be written.
bool WriteSetting(const std::string& settingsFile, std::string_view section, std::string_view key,
                  std::string_view value);
// Removes one key (used when a proxy entry is deleted or renamed).
bool EraseSetting(const std::string& settingsFile, std::string_view section, std::string_view key);
// Writes several keys of one section in the given order, as many WriteSetting calls would,
// but in one atomic replacement of the file.
bool WriteSettings(const std::string& settingsFile, std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& keys);
// The read-edit-write cycle under all of the above: edit gets the file's text (empty when there
// is no file) and returns the new text, written atomically with mode 0600. A file that exists
// but cannot be read is left alone (false).
bool UpdateSettingsFile(const std::string& settingsFile,
                        const std::function<std::string(std::string_view)>& edit);

// Edits INI text in place, keeping comments, order and line ends of every other line.
std::string SetIniValueInText(std::string_view text, std::string_view section, std::string_view key,
                              std::string_view value);
std::string EraseIniKeyInText(std::string_view text, std::string_view section,
                              std::string_view key);

}  // namespace halvoreen
