/*
 * Makes a job's record agree with its final and partial files before a run. SettleFinishedJob
 * calls lstat on both paths, so links are never followed. Depending on what it finds, it confirms
 * a finished file, completes a rename a kill cut off, or marks an unrecorded finished download
 * complete. Otherwise it resets the blocks so the download starts again. Ownership comes from the
 * file-owner store, and an unproven file met where ownership decides is noted as the job's own.
 */
#include "workers/completion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstate.h"
#include "store/translation.h"
#include "workers/blocklayout.h"
#include "workers/blocks.h"
#include "workers/fileowner.h"
#include "workers/partialfile.h"
#include "workers/workerhost.h"

namespace halvoreen {
namespace {

std::optional<struct stat> Lstat(const std::string& path) {
  struct stat st {};
  // Any lstat failure gives no value and leaves errno for the caller to test.
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

void MarkComplete(JobRecord& rec, int64_t size) {
  BlockList blocks = rec.Blocks();
  bool any = false;
  for (int k = 0; k < kBlocksPerJob; ++k) {
    // Each existing block is marked done over its whole span; a record with no blocks gets block 0
    // covering 0 to size.
    if (!blocks[k]) continue;
    any = true;
    rec.SetBlockDone(k, blocks[k]->end - blocks[k]->begin);
  }
  if (!any) rec.SetBlock(0, BlockRange{0, size, size});
  rec.SetCurrSize(size);
  rec.SetPhase(kStateDone);
}

void ResetBlocks(JobRecord& rec, int64_t size) {
  for (int k = 0; k < kBlocksPerJob; ++k)
    if (rec.Block(k)) rec.SetBlock(k, BlockRange{k == 0 ? 0 : size, 0, size});
  rec.SetCurrSize(0);
  rec.SetPhase(kStateStop);
}

}  // namespace

FinishedCheck SettleFinishedJob(WorkerHost& host, const std::string& jobKey) {
  JobRecord rec(host.store(), jobKey);
  const std::string localFile = rec.LocalFile();
  // Without a local name or a known size there is nothing to check, so the job resumes as its
  // record says.
  if (TrimBlanks(localFile).empty() || !rec.SizeKnown()) return FinishedCheck::kUnfinished;
  const int64_t size = rec.Size(0);
  const std::string partialPath = PartialPath(localFile);
  const auto final = Lstat(localFile);
  const auto partial = Lstat(partialPath);
  // Read right after the partial file's lstat; a failure other than ENOENT leaves partialMissing
  // false.
  const bool partialMissing = !partial && errno == ENOENT;
  auto log = [&](const char* level, const std::string& text) { host.Log(level, jobKey, 0, text); };
  // Whether the file at path is the job's; one it may take as its own becomes so.
  auto owns = [&](const std::string& path) {
    const std::string identity = FileIdentityAt(path);
    const FileOwner owner = OwnerOf(host.store(), jobKey, identity);
    if (owner == FileOwner::kUnproven) NoteOwnFile(host.store(), jobKey, identity);
    return owner != FileOwner::kOther;
  };

  if (rec.Finished()) {
    // A symbolic link in the final place never counts as the finished file.
    if (final && !S_ISLNK(final->st_mode)) {
      const std::string noted = rec.Text(jobkey::kPartialFileId);
      // A record that notes no identity takes any regular final file as in place.
      if (noted.empty() || SameFileIdentity(noted, FileIdentityAt(localFile)))
        return FinishedCheck::kInPlace;
      ResetBlocks(rec, size);
      log("Info", T("The file in the finished file's place is not the one this job made, the "
                    "download starts again") +
                      ": " + localFile);
      return FinishedCheck::kReplaced;
    }
    if (!final && partial && S_ISREG(partial->st_mode) && partial->st_size == size &&
        owns(partialPath)) {
      // RenameNoReplace never overwrites, so a file that took the name meanwhile makes the job
      // fetch again.
      if (RenameNoReplace(partialPath, localFile)) {
        log("Info", T("The finished file is given its name") + ": " + localFile);
        return FinishedCheck::kInPlace;
      }
      log("Error",
          T("Can't rename the finished file to") + " " + localFile + ": " + std::strerror(errno));
    }
    // Reached when the rename failed or no usable file is left; the blocks restart so the next run
    // fetches from zero.
    ResetBlocks(rec, size);
    log("Info", T("The finished file is gone, the download starts again") + ": " + localFile);
    return FinishedCheck::kFetchAgain;
  }
  // Requires the partial file to be truly absent, so a partial that lstat could not read keeps the
  // job unfinished.
  if (partialMissing && final && S_ISREG(final->st_mode) && final->st_size == size &&
      owns(localFile)) {
    MarkComplete(rec, size);
    log("Info", T("The finished file is in place") + ": " + localFile);
    return FinishedCheck::kInPlace;
  }
  return FinishedCheck::kUnfinished;
}

}  // namespace halvoreen
