#include "workers/fileowner.h"

#include "store/inidocument.h"
#include "store/jobstore.h"
#include "workers/partialfile.h"

namespace halvoreen {

FileOwner OwnerOf(const JobStore& store, const std::string& jobKey, const std::string& identity) {
  if (identity.empty()) return FileOwner::kOther;
  const std::string noted = store.ReadJobValue(jobKey, kPartialFileIdKey, "");
  if (!noted.empty())
    return SameFileIdentity(noted, identity) ? FileOwner::kThisJob : FileOwner::kOther;
  const std::string localFile = store.ReadJobValue(jobKey, "LocalFile", "");
  if (TrimBlanks(localFile).empty() || store.OtherJobHasValue("LocalFile", localFile, jobKey))
    return FileOwner::kOther;
  return FileOwner::kUnproven;
}

void NoteOwnFile(JobStore& store, const std::string& jobKey, const std::string& identity) {
  store.WriteJobValue(jobKey, kPartialFileIdKey, identity);
}

}  // namespace halvoreen
