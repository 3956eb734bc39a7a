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

// A size in bytes with a binary unit: "512 B", "1.5 KiB", "12.3 MiB", "2.0 GiB".
std::string SizeText(int64_t bytes);

class ProgressLine {
 public:
  ProgressLine(Engine& engine, std::FILE* out);
  // Redraws the line for the jobs that run (callers keep to at most five times a second);
  // label comes first (the place in a list of jobs, or nothing).
  void Draw(const std::vector<std::string>& jobKeys, const std::string& label = {});
  // Erases the line so that a log line can be printed in its place.
  void Clear();
  // Ends the line for good.
  void Finish();
  // The line's text for the given figures.
  static std::string Compose(int64_t done, int64_t size, int64_t speed, int live);

 private:
  Engine& engine_;
  std::FILE* out_;
  bool shown_ = false;
  std::deque<std::pair<int64_t, int64_t>> samples_;  // (tick ms, bytes done)
  std::vector<std::string> drawnFor_;
};

}  // namespace halvoreen
