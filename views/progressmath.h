#pragma once
// The arithmetic of a progress notification: speed over the last refresh periods, the ratio and
// time-left texts of a job row, and the block-map cells a write covers. Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

inline constexpr int64_t kSpeedPeriodMs = 2000;
inline constexpr int64_t kBlockCellBytes = 10240;

// n / d rounded to the nearest integer, a quotient exactly halfway going to the even one. d > 0.
int64_t DivRoundHalfEven(int64_t n, int64_t d);

// Periods a speed is taken over: servers that pace a connection send a lump a second, and
// several connections' lumps falling in or out of one two-second period made the figure swing by
// a third; over four periods (about eight seconds) it stays within a tenth.
inline constexpr int kSpeedPeriods = 4;

// The speed values of one job slot; all 0 when the job starts.
struct SpeedState {
  int64_t SpeedTick = 0;   // tick (ms) of the last speed refresh, 0 before the first notification
  int64_t SpeedBytes = 0;  // bytes received since then
  // The periods that ended at the last refreshes, oldest first once all are filled.
  std::array<int64_t, kSpeedPeriods - 1> PastBytes{};
  std::array<int64_t, kSpeedPeriods - 1> PastMs{};
  int PastCount = 0;
};

// What one notification changes in the row. Bps and time left are set only when present.
struct ProgressTexts {
  std::optional<int64_t> speed;             // bytes per second, when a refresh period ended
  std::string bpsText;                      // "#,###" of speed (meaningful only with speed)
  std::string ratioText;                    // whole percent, then "%"
  std::optional<std::string> timeLeftText;  // hh:nn:ss, only for a speed above 0
};

// "currsize * 100 / size %" in integer division; "0%" when size is not above 0.
std::string RatioText(int64_t currsize, int64_t size);

// One notification of count bytes for the slot's job. size and currsize are the job's values,
// read by the caller with the defaults "1" and "0". The first notification of a run only starts
// the first speed period: its bytes arrived before that period.
ProgressTexts ProgressStep(SpeedState& state, int64_t nowTickMs, int64_t count, int64_t size,
                           int64_t currsize, std::string_view thousandsSeparator = ",");

// The block-map step of a write of count bytes at offset: name = kind + first cell.
struct BlockMapStep {
  std::string name;       // e.g. "B12"
  int64_t firstCell = 0;  // offset / 10240
  int64_t endMark = 0;    // (offset + count) / 10240, rounded half to even
};
BlockMapStep MakeBlockMapStep(std::string_view kind, int64_t offset, int64_t count);

}  // namespace halvoreen
