/*
 * Reads the settings file into a Settings value and edits the file as text. Reading parses the
 * whole file as an IniDocument and fills each field from the base section, with a default for a
 * missing key and a few range fixes. Editing splits the text into lines, Locate finds the section
 * and key lines, and SetIniValueInText or EraseIniKeyInText rebuild the text around them, so other
 * lines keep their spelling and line ends. UpdateSettingsFile runs each edit as one read and write
 * under a process-wide mutex.
 */
#include "store/settings.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "store/atomicfile.h"
#include "store/datafolder.h"
#include "store/numbers.h"
#include "store/textlines.h"

namespace halvoreen {
namespace {

// A key that is present but empty stays empty; only a missing key takes def.
std::string Text(const IniDocument& doc, std::string_view key, std::string_view def) {
  const auto v = doc.Find(kBaseOption, key);
  return std::string(v ? *v : def);
}

// A missing key, a non-number or a value outside int range all give def.
int Int(const IniDocument& doc, std::string_view key, int def) {
  const auto v = doc.Find(kBaseOption, key);
  return v ? IntOr(*v, def) : def;
}

// A file that cannot be read gives an empty document, so every setting takes its default.
IniDocument ReadDocument(const std::string& file) {
  auto text = ReadWholeFile(file);
  return text ? IniDocument::Parse(*text) : IniDocument{};
}

using Line = TextLine;

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  // Each line's end, past its line end, is where the next line begins; empty text gives no lines.
  for (size_t pos = 0; pos < text.size(); pos = lines.back().end)
    lines.push_back(NextTextLine(text, pos));
  return lines;
}

bool IsSectionLine(std::string_view trimmed, std::string_view* name) {
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
  *name = TrimBlanks(trimmed.substr(1, trimmed.size() - 2));
  return true;
}

bool IsKeyLine(std::string_view trimmed, std::string_view key) {
  // Comment lines never match; a line without "=" is compared whole, as a key with no value.
  if (trimmed.empty() || trimmed.front() == ';') return false;
  size_t eq = trimmed.find('=');
  std::string_view k = eq == std::string_view::npos ? trimmed : TrimBlanks(trimmed.substr(0, eq));
  return EqualsNoCase(k, key);
}

// Locates the section's first header line, where a new key would go (after the last non-empty
// line of that first block), and every line of the key. A hand-edited file may repeat the section
// or the key; the reader merges repeated sections and lets the last value win, so the line to
// replace is the key's last one and an erase removes them all.
struct Where {
  size_t sectionLine = std::string_view::npos;
  size_t insertAfter = std::string_view::npos;
  std::vector<size_t> keyLines;
  size_t keyLine() const { return keyLines.empty() ? std::string_view::npos : keyLines.back(); }
};

// Example: lines "[A]", "x=1", "", "[B]", "[A]", "x=2" for section A and key x give sectionLine 0,
// insertAfter 1 and keyLines 1 and 5; a repeated header adds key lines but never moves the
// insertion point.
Where Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Where w;
  bool inside = false, inFirst = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = TrimBlanks(lines[i].text);
    std::string_view name;
    if (IsSectionLine(t, &name)) {
      inside = EqualsNoCase(name, section);
      inFirst = inside && w.sectionLine == std::string_view::npos;
      if (inFirst) {
        w.sectionLine = i;
        w.insertAfter = i;
      }
      continue;
    }
    if (!inside) continue;
    if (inFirst && !t.empty()) w.insertAfter = i;
    if (IsKeyLine(t, key)) w.keyLines.push_back(i);
  }
  return w;
}

}  // namespace

Settings SettingsFromDocument(const IniDocument& doc, int screenWidth) {
  Settings s;
  // A screen width of 1024 gives a map 994 wide with 99 cells a row.
  s.BlockMapWidth = screenWidth - 30;
  s.BlockCellsPerRow = s.BlockMapWidth / 10;
  s.DownloadDir = Text(doc, "DownloadDir", DefaultDownloadDir());
  s.MaxSplit = Int(doc, "MaxSplit", 5);
  s.Priority = Int(doc, "Priority", 1);
  s.atonce = Text(doc, "atonce", "1");
  s.Timeout = Int(doc, "Timeout", 60);
  s.Delay = Int(doc, "Delay", 1);
  // Negative values become 0, as for MaxSpeed and LimitWindowSpeed below.
  s.RetryFor = std::max(Int(doc, "RetryFor", 600), 0);
  s.Buffer = Int(doc, "Buffer", 8192);
  s.HttpReferer = Text(doc, "HttpReferer", "");
  s.HttpUserAgent = Text(doc, "HttpUserAgent", kDefaultUserAgent);
  s.HttpProxyDefault = Text(doc, "HttpProxyDefault", kDirectConnection);
  s.FtpProxyDefault = Text(doc, "FtpProxyDefault", kDirectConnection);
  s.MaxJobs = Int(doc, "MaxJobs", 5);
  s.LogoLinesMax = Int(doc, "LogoLinesMax", 100);
  s.AutoSaveJob = Int(doc, "AutoSaveJob", 512);
  s.Bandwidth = Int(doc, "Bandwidth", 50);
  s.Samplingevery = Int(doc, "Samplingevery", 5);
  // Only the text "1" turns this on; any other stored value reads as off.
  s.ScheduleDownload = Text(doc, "ScheduleDownload", "0") == "1";
  s.ScheduleDownloadTime = Text(doc, "ScheduleDownloadTime", "23:59");
  s.ScheduleHangUp = Text(doc, "ScheduleHangUp", "0") == "1";
  s.ScheduleHangUpTime = Text(doc, "ScheduleHangUpTime", "23:59");
  s.ClipMonitor = Int(doc, "ClipMonitor", 0);
  s.DropBasket = Int(doc, "DropBasket", 0);
  s.HistogramBar = Int(doc, "HistogramBar", 1);
  s.MaxSpeed = std::max(Int(doc, "MaxSpeed", 0), 0);
  s.LimitWindow = Text(doc, "LimitWindow", "0") == "1";
  s.LimitWindowSpeed = std::max(Int(doc, "LimitWindowSpeed", 0), 0);
  s.LimitWindowFrom = Text(doc, "LimitWindowFrom", "8:00");
  s.LimitWindowTo = Text(doc, "LimitWindowTo", "18:00");
  s.ProxyListUrl = Text(doc, "ProxyListUrl", "");
  // In 64 bits: a large stored period must not overflow.
  s.HistogramIntervalMs =
      static_cast<int>(std::clamp<int64_t>(int64_t{s.Samplingevery} * 1000, INT32_MIN, INT32_MAX));
  // An empty stored agent falls back here, since Text returns a present empty value as it is.
  if (s.HttpUserAgent.empty()) s.HttpUserAgent = kDefaultUserAgent;
  // Out-of-range values become 1, even for MaxSplit, whose default for a missing key is 5.
  if (s.MaxSplit < 1 || s.MaxSplit > 10) s.MaxSplit = 1;
  if (s.Priority < 1 || s.Priority > 10) s.Priority = 1;
  return s;
}

Settings LoadSettings(const std::string& settingsFile, int screenWidth) {
  return SettingsFromDocument(ReadDocument(settingsFile), screenWidth);
}

std::string ReadSetting(const std::string& settingsFile, std::string_view section,
                        std::string_view key, std::string_view def) {
  IniDocument doc = ReadDocument(settingsFile);
  const auto v = doc.Find(section, key);
  return std::string(v ? *v : def);
}

std::vector<IniDocument::Entry> ReadSettingSection(const std::string& settingsFile,
                                                   std::string_view section) {
  IniDocument doc = ReadDocument(settingsFile);
  return doc.Entries(section);
}

std::string SetIniValueInText(std::string_view text, std::string_view section, std::string_view key,
                              std::string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  const Where w = Locate(lines, section, key);
  std::string entry = std::string(key) + "=" + std::string(value) + "\r\n";
  std::string out;
  // Only the key's last line is replaced, the one the reader takes; earlier duplicates stay. For
  // key "port", the line "  Port = 80\n" set to 81 becomes "Port=81\n".
  if (w.keyLine() != std::string_view::npos) {
    const Line& l = lines[w.keyLine()];
    // Keep the key as written and the line's own ending.
    std::string_view t = TrimBlanks(l.text);
    size_t eq = t.find('=');
    std::string_view writtenKey = eq == std::string_view::npos ? t : TrimBlanks(t.substr(0, eq));
    std::string_view ending = l.Ending(text);
    out.append(text.substr(0, l.begin));
    out.append(writtenKey).append("=").append(value);
    // A last line that had no line end gets CR LF.
    out.append(ending.empty() ? std::string_view("\r\n") : ending);
    out.append(text.substr(l.end));
    return out;
  }
  // No key yet: the entry goes after the last non-empty line of the section's first block, ahead
  // of any blank lines that follow it.
  if (w.sectionLine != std::string_view::npos) {
    const Line& l = lines[w.insertAfter];
    out.append(text.substr(0, l.end));
    if (l.end == l.begin + l.text.size()) out.append("\r\n");  // last line had no line end
    out.append(entry);
    out.append(text.substr(l.end));
    return out;
  }
  // No such section: a new one is appended, after a blank line when the text ends in a non-blank
  // line, so "[A]\r\nx=1" becomes "[A]\r\nx=1\r\n\r\n[S]\r\nk=v\r\n".
  out.assign(text);
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append("\r\n");
  if (!out.empty() && !lines.empty() && !TrimBlanks(lines.back().text).empty()) out.append("\r\n");
  out.append("[").append(section).append("]\r\n").append(entry);
  return out;
}

std::string EraseIniKeyInText(std::string_view text, std::string_view section,
                              std::string_view key) {
  const std::vector<Line> lines = SplitLines(text);
  const Where w = Locate(lines, section, key);
  if (w.keyLines.empty()) return std::string(text);
  std::string out;
  size_t from = 0;
  // Every line of the key goes with its line end, in repeated sections too.
  for (size_t i : w.keyLines) {
    out.append(text.substr(from, lines[i].begin - from));
    from = lines[i].end;
  }
  out.append(text.substr(from));
  return out;
}

// Read-modify-write of the file must not interleave between two writers of this process.
std::mutex& SettingsFileMutex() {
  // A function-local static is built once, on first use, even when threads reach it together.
  static std::mutex m;
  return m;
}

bool UpdateSettingsFile(const std::string& settingsFile,
                        const std::function<std::string(std::string_view)>& edit) {
  std::lock_guard lock(SettingsFileMutex());
  // A missing file is edited as empty text and so is created by the write.
  auto text = ReadWholeFile(settingsFile);
  // A file that exists but cannot be read must not be replaced by one holding only the edit.
  std::error_code ec;
  if (!text && std::filesystem::exists(settingsFile, ec)) return false;
  return WriteFileAtomically(settingsFile, edit(text.value_or("")), 0600);
}

bool WriteSetting(const std::string& settingsFile, std::string_view section, std::string_view key,
                  std::string_view value) {
  return UpdateSettingsFile(settingsFile, [&](std::string_view text) {
    return SetIniValueInText(text, section, key, value);
  });
}

bool EraseSetting(const std::string& settingsFile, std::string_view section, std::string_view key) {
  std::error_code ec;
  // Erasing from a missing file succeeds without creating it.
  if (!std::filesystem::exists(settingsFile, ec)) return true;
  return UpdateSettingsFile(
      settingsFile, [&](std::string_view text) { return EraseIniKeyInText(text, section, key); });
}

bool WriteSettings(const std::string& settingsFile, std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& keys) {
  return UpdateSettingsFile(settingsFile, [&](std::string_view text) {
    std::string out(text);
    // Pairs apply in order to the growing text, so a repeated key ends with its last value, and
    // all of them reach the file in one write.
    for (const auto& [key, value] : keys) out = SetIniValueInText(out, section, key, value);
    return out;
  });
}

}  // namespace halvoreen
