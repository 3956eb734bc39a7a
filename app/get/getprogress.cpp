#include "app/get/getprogress.h"

#include "app/get/terminaltext.h"
#include "control/engine.h"
#include "store/jobrecord.h"
#include "store/numbers.h"
#include "store/textforms.h"
#include "views/logstore.h"

namespace halvoreen {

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

ProgressLine::ProgressLine(Engine& engine, std::string jobKey, std::FILE* out)
    : engine_(engine), jobKey_(std::move(jobKey)), out_(out) {}

std::string ProgressLine::Compose(int64_t done, int64_t size, int64_t speed, int live) {
  char buf[256];
  const int percent = size > 0 ? static_cast<int>(done * 100 / size) : 0;
  std::string eta = (speed > 0 && size > done) ? HmsText((size - done) / speed) : "--:--:--";
  std::string sizeText = size > 0 ? ThousandsText(size) : "?";
  std::snprintf(buf, sizeof buf, "%3d%%  %s / %s bytes  %s/s  left %s  connections %d", percent,
                done > 0 ? ThousandsText(done).c_str() : "0", sizeText.c_str(),
                speed > 0 ? ThousandsText(speed).c_str() : "0", eta.c_str(), live);
  return buf;
}

void ProgressLine::Draw() {
  const JobRecordView rec(engine_.store(), jobKey_);
  const int64_t size = rec.Size(0);
  const int64_t done = rec.CurrSize();
  const int64_t now = Engine::TickMs();
  samples_.emplace_back(now, done);
  while (samples_.size() > 2 && now - samples_.front().first > 3000) samples_.pop_front();
  int64_t speed = 0;
  if (samples_.size() >= 2 && now > samples_.front().first)
    speed = (done - samples_.front().second) * 1000 / (now - samples_.front().first);
  const int live = engine_.LiveConnections(jobKey_);
  std::fprintf(out_, "\r%s\x1b[K", Compose(done, size, std::max<int64_t>(speed, 0), live).c_str());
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
