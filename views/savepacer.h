#pragma once
// The counters behind the speed histogram and the volume-paced job-file flush: every received
// byte count feeds both, every histogram tick turns the speed accumulator into a bar and a
// status text. Runs on the event loop only, one step at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

class SavePacer {
 public:
  struct TickResult {
    std::optional<int> barHeight;  // pixels, 0..height; none when nothing was received
    std::string statusText;        // "12,345Bps", or "Bps" alone for an average of 0
    int64_t bytesPerSecond = 0;    // the average the text shows
  };

  // Counts v received bytes. True when the caller must flush the job store now; the save
  // counter is then back at 0 and v is not counted towards the next flush.
  bool Received(int64_t v, int autoSaveJobKb);

  // The histogram tick: bar and status text for the bytes received since the previous tick,
  // then the speed accumulator starts again from 0.
  TickResult Tick(int samplingEvery, int bandwidthKb, int height = 24,
                  std::string_view thousandsSeparator = ",");

  int64_t speedAccumulator() const { return speedAccumulator_; }
  int64_t saveCounter() const { return saveCounter_; }
  int lastBarHeight() const { return lastBarHeight_; }

 private:
  int64_t speedAccumulator_ = 0;
  int64_t saveCounter_ = 0;
  int lastBarHeight_ = 0;
};

}  // namespace halvoreen
