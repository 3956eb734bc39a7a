/*
 * Decides whether a file lying at a job's path belongs to that job. It compares the identity noted
 * in the job record with the one given, or, when the record noted none, checks whether any other
 * stored job targets the same path.
 */
#include "workers/fileowner.h"

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "workers/partialfile.h"

namespace halvoreen {

FileOwner OwnerOf(const JobStore& store, const std::string& jobKey, const std::string& identity) {
  // An empty identity stands for a file that could not be examined, so it is never claimed.
  if (identity.empty()) return FileOwner::kOther;
  const JobRecordView rec(store, jobKey);
  const std::string noted = rec.Text(jobkey::kPartialFileId);
  if (!noted.empty())
    return SameFileIdentity(noted, identity) ? FileOwner::kThisJob : FileOwner::kOther;
  const std::string localFile = rec.LocalFile();
  if (TrimBlanks(localFile).empty() ||
      store.OtherJobHasValue(jobkey::kLocalFile, localFile, jobKey))
    return FileOwner::kOther;
  return FileOwner::kUnproven;
}

void NoteOwnFile(JobStore& store, const std::string& jobKey, const std::string& identity) {
  JobRecord(store, jobKey).SetText(jobkey::kPartialFileId, identity);
}

}  // namespace halvoreen
