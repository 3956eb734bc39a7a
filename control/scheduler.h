#pragma once
// The queue's scheduler: one tick stops every loading job whose daily window has closed, then
// offers at most one waiting job to StartJob. The desktop runs a tick every 2,500 ms on the
// event loop; the clock is the engine's minuteOfDay, which tests set.

#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

class Engine;

inline constexpr int kScheduleIntervalMs = 2500;

class Scheduler {
 public:
  explicit Scheduler(Engine& engine) : engine_(engine) {}

  // One tick (TimerJobScheduleTimer). Returns the conversion error when a job's schedule time
  // cannot be read: the tick ends at that job.
  std::optional<std::string> Tick();
  // Offers the first waiting job inside its window to StartJob (StartNextWaiting).
  std::optional<std::string> StartNextWaiting();

  // The next row at or after from whose caption begins with T(name), without regard to case;
  // with wrap the search goes on from row 0 up to the row before from. -1 when none.
  int FindCaption(std::string_view name, int from, bool wrap) const;

 private:
  Engine& engine_;
};

}  // namespace halvoreen
