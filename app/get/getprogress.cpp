/*
 * Splits log text into masked, escaped lines and draws one redrawn progress line on a stream. Draw
 * sums the total size, bytes done and live connections of the given jobs from the engine's store,
 * keeps a short window of (tick, bytes) samples to work out a speed, and hands the figures to
 * Compose. Clear erases the line before other output and Finish ends it with a newline; both act
 * only after a Draw has set shown_.
 */
#include "app/get/getprogress.h"

#include <algorithm>
#include <iterator>

#include "app/get/terminaltext.h"
#include "control/engine.h"
#include "store/jobrecord.h"
#include "store/numbers.h"
#include "store/textforms.h"
#include "views/logstore.h"

namespace halvoreen {

// CR and LF each end a line, so "a\r\nb" gives "a" and "b". Empty lines are dropped, and a last
// line without a line end is still pushed.
std::vector<std::string> SplitLogText(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto push = [&] {
    if (!line.empty()) lines.push_back(TerminalText(MaskLogLine(line)));
    line.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n')
      push();
    else
      line.push_back(c);
  }
  push();
  return lines;
}

std::string SizeText(int64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // Moved up where one decimal would round to 1024.0.
  while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", value, kUnits[unit]);
  return buf;
}

ProgressLine::ProgressLine(Engine& engine, std::FILE* out) : engine_(engine), out_(out) {}

std::string ProgressLine::Compose(int64_t done, int64_t size, int64_t speed, int live) {
  char buf[256];
  // An unknown or zero size shows 0%. For example, done 50 of size 200 gives 25%.
  const int percent = size > 0 ? static_cast<int>(done * 100 / size) : 0;
  // The time left is given only while bytes remain and the speed is positive, as seconds left for
  // HmsText.
  const std::string eta = (speed > 0 && size > done) ? HmsText((size - done) / speed) : "--:--:--";
  const std::string sizeText = size > 0 ? SizeText(size) : "?";
  std::snprintf(buf, sizeof buf, "%3d%%  %s / %s  %s/s  left %s  connections %d", percent,
                SizeText(std::max<int64_t>(done, 0)).c_str(), sizeText.c_str(),
                SizeText(std::max<int64_t>(speed, 0)).c_str(), eta.c_str(), live);
  return buf;
}

void ProgressLine::Draw(const std::vector<std::string>& jobKeys, const std::string& label) {
  int64_t size = 0, done = 0;
  int live = 0;
  for (const std::string& key : jobKeys) {
    const JobRecordView rec(engine_.store(), key);
    size += rec.Size(0);
    done += rec.CurrSize();
    live += engine_.LiveConnections(key);
  }
  // Another set of jobs: the speed starts again (a finished job's bytes are not a drop).
  if (jobKeys != drawnFor_) {
    samples_.clear();
    drawnFor_ = jobKeys;
  }
  const int64_t now = Engine::TickMs();
  samples_.emplace_back(now, done);
  while (samples_.size() > 2 && now - samples_.front().first > 3000) samples_.pop_front();
  int64_t speed = 0;
  if (samples_.size() >= 2 && now > samples_.front().first)
    speed = (done - samples_.front().second) * 1000 / (now - samples_.front().first);
  // "\r" goes back to the start of the line and "\x1b[K" erases what a longer earlier line left to
  // the right.
  std::fprintf(out_, "\r%s%s\x1b[K", label.c_str(),
               Compose(done, size, std::max<int64_t>(speed, 0), live).c_str());
  std::fflush(out_);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", out_);
  shown_ = false;
}

void ProgressLine::Finish() {
  if (shown_) std::fputs("\n", out_);
  shown_ = false;
  std::fflush(out_);
}

}  // namespace halvoreen
