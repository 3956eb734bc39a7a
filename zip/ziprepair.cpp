/*
 * Checks whether a finished job's archive can be repaired, and applies a repair plan to the job.
 * The complete file is renamed back to its partial file, each planned range becomes the job's
 * block of the same number, and the current size drops by the bytes to fetch again. The job is
 * then left stopped.
 */
#include "zip/ziprepair.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/jobrecord.h"
#include "store/jobstate.h"
#include "store/jobstore.h"
#include "store/textforms.h"
#include "store/translation.h"
#include "workers/blocks.h"
#include "workers/partialfile.h"

namespace halvoreen {

std::string RepairBlocker(const JobStore& store, const std::string& jobKey) {
  const JobRecordView rec(store, jobKey);
  if (!store.HasJob(jobKey) || !rec.Finished()) return T("The job is not finished");
  const std::string localFile = rec.LocalFile();
  if (TrimBlanks(localFile).empty()) return T("The job has no local file");
  struct stat st {};
  if (stat(localFile.c_str(), &st) != 0)
    return T("Cannot open the archive") + " " + localFile + ": " + std::strerror(errno);
  // The file on disk must have exactly the job's size, so a replaced or shortened file is refused.
  if (!rec.SizeKnown() || st.st_size != rec.Size(-1))
    return FormatMessage(T("%s is not the file the job downloaded: its length differs from the "
                           "job's size (%d bytes)"),
                         localFile, rec.Size(0));
  const std::string partial = PartialPath(localFile);
  // An existing partial file is refused here already, with the EEXIST message the rename would
  // give.
  if (access(partial.c_str(), F_OK) == 0)
    return T("Cannot rename") + " " + localFile + " " + T("to") + " " + partial + ": " +
           std::strerror(EEXIST);
  return {};
}

std::string ApplyRepairToJob(JobStore& store, const std::string& jobKey, const RepairPlan& plan) {
  // The checks run again here, against the job and file as they are when the plan is applied.
  if (std::string blocker = RepairBlocker(store, jobKey); !blocker.empty()) return blocker;
  JobRecord rec(store, jobKey);
  const int64_t size = rec.Size(0);
  if (plan.blocks.empty() || static_cast<int>(plan.blocks.size()) > kBlocksPerJob)
    return T("Nothing to repair");
  // Every block is checked before the rename, so a bad plan leaves the file and the record
  // untouched.
  for (const RepairBlock& b : plan.blocks)
    if (b.begin < 0 || b.begin >= b.end || b.end > size)
      return T("A damaged range lies outside the file");
  const std::string localFile = rec.LocalFile();
  const std::string partial = PartialPath(localFile);
  if (!RenameNoReplace(localFile, partial))
    return T("Cannot rename") + " " + localFile + " " + T("to") + " " + partial + ": " +
           std::strerror(errno);
  for (size_t d = 0; d < plan.blocks.size(); ++d)
    rec.SetBlock(static_cast<int>(d), BlockRange{plan.blocks[d].begin, 0, plan.blocks[d].end});
  // Example: blocks [100,150) and [400,420) subtract 50 + 20 = 70, so a CurrSize of 1000 becomes
  // 930.
  rec.SetCurrSize(rec.CurrSize() - plan.MissingBytes());
  rec.SetPhase(kStateStop);
  return {};
}

}  // namespace halvoreen
