#include "views/progressmath.h"

#include <algorithm>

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
  // currsize * 100 / size, exact, without the product overflowing for sizes near the limit.
  __extension__ using Wide = unsigned __int128;
  const Wide ratio = static_cast<Wide>(currsize) * 100 / static_cast<Wide>(size);
  return std::to_string(static_cast<uint64_t>(ratio)) + "%";
}

ProgressTexts ProgressStep(SpeedState& state, int64_t nowTickMs, int64_t count, int64_t size,
                           int64_t currsize, std::string_view thousandsSeparator) {
  ProgressTexts out;
  if (state.SpeedTick == 0) {
    // The first period starts here: the bytes of this notification arrived before it, and
    // counting them would show a speed too high by up to one flush's worth.
    state.SpeedTick = nowTickMs;
    state.SpeedBytes = 0;
  } else {
    state.SpeedBytes += count;
    if (const int64_t elapsed = nowTickMs - state.SpeedTick; elapsed >= kSpeedPeriodMs) {
      int64_t bytes = state.SpeedBytes, ms = elapsed;
      for (int i = 0; i < state.PastCount; ++i) {
        bytes += state.PastBytes[i];
        ms += state.PastMs[i];
      }
      // bytes / (ms / 1000), kept in integers so that the halfway case is exact.
      out.speed = DivRoundHalfEven(bytes * 1000, ms);
      out.bpsText = ThousandsText(*out.speed, thousandsSeparator);
      if (state.PastCount == kSpeedPeriods - 1) {
        std::shift_left(state.PastBytes.begin(), state.PastBytes.end(), 1);
        std::shift_left(state.PastMs.begin(), state.PastMs.end(), 1);
        --state.PastCount;
      }
      state.PastBytes[state.PastCount] = state.SpeedBytes;
      state.PastMs[state.PastCount] = elapsed;
      ++state.PastCount;
      state.SpeedBytes = 0;
      state.SpeedTick = nowTickMs + 1;
    }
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
