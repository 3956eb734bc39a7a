#pragma once
// halvoreen-get's terminal output: the one redrawn progress line, and log texts split into
// printable lines.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace halvoreen {

class Engine;

// The lines of a log text, without line ends, passwords masked, other control characters
// escaped (TerminalText).
std::vector<std::string> SplitLogText(const std::string& text);

class ProgressLine {
 public:
  ProgressLine(Engine& engine, std::string jobKey, std::FILE* out);
  // Redraws the line (callers keep to at most five times a second).
  void Draw();
  // Erases the line so that a log line can be printed in its place.
  void Clear();
  // Ends the line for good.
  void Finish();
  // The line's text for the given figures.
  static std::string Compose(int64_t done, int64_t size, int64_t speed, int live);

 private:
  Engine& engine_;
  std::string jobKey_;
  std::FILE* out_;
  bool shown_ = false;
  std::deque<std::pair<int64_t, int64_t>> samples_;  // (tick ms, bytes done)
};

}  // namespace halvoreen
