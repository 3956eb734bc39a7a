#include "views/savepacer.h"

#include <algorithm>
#include <cmath>

#include "store/textforms.h"
#include "store/translation.h"

namespace halvoreen {

bool SavePacer::Received(int64_t v, int autoSaveJobKb) {
  speedAccumulator_ += v;
  if (saveCounter_ > static_cast<int64_t>(autoSaveJobKb) * 1024) {
    saveCounter_ = 0;
    return true;
  }
  saveCounter_ += v;
  return false;
}

SavePacer::TickResult SavePacer::Tick(int samplingEvery, int bandwidthKb, int height,
                                      std::string_view thousandsSeparator) {
  // A zero period would divide by zero; such a setting samples every second instead.
  const int64_t period = samplingEvery > 0 ? samplingEvery : 1;
  TickResult out;
  if (speedAccumulator_ > 0) {
    int bar = height;
    if (bandwidthKb > 0) {
      const double perSecond = static_cast<double>(speedAccumulator_) / static_cast<double>(period);
      const double scaled = perSecond / (static_cast<double>(bandwidthKb) * 1024.0) * height;
      // nearbyint follows the default rounding mode, which rounds halfway cases to even.
      bar = static_cast<int>(std::min<double>(std::nearbyint(scaled), height));
    }
    lastBarHeight_ = bar;
    out.barHeight = bar;
    out.bytesPerSecond = speedAccumulator_ / period;
    out.statusText = ThousandsText(out.bytesPerSecond, thousandsSeparator);
  }
  out.statusText += T("Bps");
  speedAccumulator_ = 0;
  return out;
}

}  // namespace halvoreen
