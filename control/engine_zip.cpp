// The engine's side of a zip repair: the finished job turned back into one with the damaged
// ranges to fetch, and the views told.
#include "control/engine.h"
#include "store/jobrecord.h"
#include "store/translation.h"
#include "zip/ziprepair.h"

namespace halvoreen {

ZipRepairOutcome Engine::ApplyZipRepair(const std::string& jobKey,
                                        const std::vector<ZipDamage>& damaged) {
  ZipRepairOutcome outcome;
  if (JobState(jobKey) != kStateDone || slots_.SlotOfJob(jobKey) >= 0) {
    outcome.error = T("The job is not finished");
    return outcome;
  }
  outcome.plan = PlanRepair(damaged, kBlocksPerJob);
  outcome.error = ApplyRepairToJob(store_, jobKey, outcome.plan);
  if (!outcome.applied()) return outcome;
  const JobRecordView rec(store_, jobKey);
  rows_.SetJobState(store_, jobKey, kStateStop);
  SetRowText(jobKey, kColRatio, RatioText(rec.CurrSize(), rec.Size(0)));
  listener_->RowChanged(jobKey);
  listener_->BlockMapRedraw(jobKey);
  RefreshCommands(jobKey);
  // At once: a crash must not leave a record that calls the renamed file complete.
  outcome.flushed = FlushJobStore();
  return outcome;
}

}  // namespace halvoreen
