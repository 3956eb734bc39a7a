#include "views/progressmath.h"

#include <limits>

#include "store/textforms.h"

namespace halvoreen {

int64_t DivRoundHalfEven(int64_t n, int64_t d) {
  int64_t q = n / d;
  int64_t r = n % d;  // same sign as n
  if (r < 0) {        // floor division keeps the halfway test below one-sided
    q -= 1;
    r += d;
  }
  const int64_t twice = 2 * r;
  if (twice > d || (twice == d && (q & 1) != 0)) ++q;
  return q;
}

std::string RatioText(int64_t currsize, int64_t size) {
  if (size <= 0) return "0%";
  if (currsize < 0) currsize = 0;
  // currsize * 100 / size without the product overflowing for sizes near the limit.
  const int64_t whole = currsize / size;
  const int64_t rest = currsize % size;
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 100;
  if (whole >= kLimit) return std::to_string(kLimit * 100) + "%";
  const int64_t part = rest <= kLimit ? rest * 100 / size : rest / (size / 100);
  return std::to_string(whole * 100 + part) + "%";
}

ProgressTexts ProgressStep(SpeedState& state, int64_t nowTickMs, int64_t count, int64_t size,
                           int64_t currsize, char thousandsSeparator) {
  ProgressTexts out;
  state.SpeedBytes += count;
  if (state.SpeedTick == 0) {
    state.SpeedTick = nowTickMs;
  } else if (const int64_t elapsed = nowTickMs - state.SpeedTick; elapsed >= kSpeedPeriodMs) {
    // bytes / (elapsed / 1000), kept in integers so that the halfway case is exact.
    out.speed = DivRoundHalfEven(state.SpeedBytes * 1000, elapsed);
    out.bpsText = ThousandsText(*out.speed, thousandsSeparator);
    state.SpeedBytes = 0;
    state.SpeedTick = nowTickMs + 1;
  }
  out.ratioText = RatioText(currsize, size > 0 ? size : 1);
  if (out.speed && *out.speed != 0) {
    out.timeLeftText = HmsText(DivRoundHalfEven(size - currsize, *out.speed));
  }
  return out;
}

BlockMapStep MakeBlockMapStep(std::string_view kind, int64_t offset, int64_t count) {
  BlockMapStep step;
  step.firstCell = offset / kBlockCellBytes;
  step.endMark = DivRoundHalfEven(offset + count, kBlockCellBytes);
  step.name = std::string(kind) + std::to_string(step.firstCell);
  return step;
}

}  // namespace halvoreen
