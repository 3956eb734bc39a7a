#pragma once
// Turns a finished job whose archive has damaged entries back into an unfinished one: the file
// gets its partial name again and the damaged ranges become blocks 0, 1, 2, ... with nothing
// written, so that starting the job fetches exactly those ranges.

#include <string>

#include "zip/repairplan.h"

namespace halvoreen {

class JobStore;

// What became of a repair: the blocks written, or why nothing was changed.
struct ZipRepairOutcome {
  std::string error;  // empty when the repair was applied
  RepairPlan plan;
  bool flushed = false;  // the job file was written afterwards
  bool applied() const { return error.empty(); }
};

// Why the job's file cannot be repaired now; empty when it can. The job must be finished, its
// file present at LocalFile with the job's size, and no file may hold its partial name.
std::string RepairBlocker(const JobStore& store, const std::string& jobKey);

// Renames LocalFile to its partial name (never over an existing file), then writes the plan's
// blocks as blocks 0, 1, ... (currsize<d> 0, beginpos<d>, exclusive endpos<d>), lowers currsize
// by the bytes they hold and sets Phase 0. Returns the reason when it cannot be done; the file
// and the record are then unchanged.
std::string ApplyRepairToJob(JobStore& store, const std::string& jobKey, const RepairPlan& plan);

}  // namespace halvoreen
