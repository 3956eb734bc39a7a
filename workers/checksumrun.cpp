/*
 * Checks a complete job's partial file against a checksum, and keeps a checksum a server names in
 * its reply headers. VerifyThenEndJob counts the verifying thread as a live worker of the slot
 * before starting it, so the slot stays taken while it runs. The thread hashes the partial file
 * with HashFile, logs the outcome and records it in the job record. It then calls EndJob, passing
 * done only on a match. Finally it posts WorkerEnded to the event loop and reports its own end to
 * the host.
 */
#include "workers/checksumrun.h"

#include <cstring>
#include <system_error>
#include <thread>

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstate.h"
#include "store/translation.h"
#include "workers/blocks.h"
#include "workers/digestheader.h"
#include "workers/filehash.h"
#include "workers/slots.h"
#include "workers/workerhost.h"

namespace halvoreen {
namespace {

// Compares only the last four characters, ignoring case; names shorter than four never match.
bool IsZipName(std::string_view name) {
  return name.size() >= 4 && EqualsNoCase(name.substr(name.size() - 4), ".zip");
}

// On the verifying thread: hashes, judges and ends the job.
void VerifyAndEnd(WorkerHost& host, int p, const Checksum& sum, bool allStopped) {
  JobSlot& slot = host.slots().jobOf(p);
  const std::string job = slot.SlotJob();
  JobRecord rec(host.store(), job);
  const std::string localFile = rec.LocalFile();
  auto log = [&](const char* level, const std::string& text) { host.Log(level, job, p, text); };
  log("Info", T("Verifying the checksum") + " " + ChecksumText(sum));
  // The last whole percent shown; starting at -1 makes the first report show, and later reports of
  // the same percent are skipped.
  int shown = -1;
  const FileHash hash = HashFile(
      PartialPath(localFile), sum.algo,
      [&] { return slot.conns[0].ConnStop.load() || host.StopAll().load(); },
      [&](int64_t done, int64_t total) {
        // A zero or unknown total reads as 100 percent, so there is no division by zero.
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (percent == shown) return;
        shown = percent;
        host.ShowVerifying(job, percent);
      });
  bool done = false;
  switch (hash.outcome) {
    case FileHash::kStopped:
      log("Info", T("The checksum verification stopped; the next run of the job verifies again"));
      break;
    case FileHash::kFailed:
      log("Error", T("Can't read the file to verify its checksum") + " " + PartialPath(localFile) +
                       (hash.error ? ": " + std::string(std::strerror(hash.error)) : ""));
      slot.RecordHalt(HaltReason::kFileError);
      break;
    case FileHash::kDone:
      if (hash.hex == sum.hex) {
        log("Info", T("Checksum verified") + ": " + ChecksumText(sum));
        // A mismatch noted by an earlier run is cleared, and written only when one was set.
        if (!rec.Text(jobkey::kChecksumGot).empty()) rec.SetText(jobkey::kChecksumGot, "");
        rec.SetPhase(kStateDone);
        done = true;
      } else {
        const std::string got = ChecksumText(Checksum{sum.algo, hash.hex});
        rec.SetText(jobkey::kChecksumGot, got);
        // The got value is stored in rec before the mismatch text is built from rec.
        log("Error", *ChecksumMismatchText(rec));
        log("Info", T("The file keeps its partial name") + ": " + PartialPath(localFile));
        if (IsZipName(localFile))
          log("Info", T("The file is a zip archive: Fix corrupted zip file (halvoreen-get "
                        "--fix-zip) tests its entries and fetches the damaged ones again once "
                        "the file has its name"));
        slot.RecordHalt(HaltReason::kChecksumMismatch);
      }
      break;
  }
  // Every outcome ends the job here, stopped and failed included; done is true only for a match.
  EndJob(host, p, done, allStopped);
}

}  // namespace

void KeepServerChecksum(WorkerHost& host, const std::string& jobKey, int p,
                        std::string_view reprDigest, std::string_view digest) {
  // Nothing to keep when neither header arrived; once a server checksum is kept, later replies
  // never overwrite it.
  if (reprDigest.empty() && digest.empty()) return;
  JobRecord rec(host.store(), jobKey);
  if (!rec.Text(jobkey::kServerChecksum).empty()) return;
  const auto sum = ServerChecksumOf(reprDigest, digest);
  // Headers that name no usable checksum are ignored.
  if (!sum) return;
  rec.SetText(jobkey::kServerChecksum, ChecksumText(*sum));
  host.Log("Info", jobKey, p,
           T("The server names the file's checksum") + ": " + ChecksumText(*sum));
}

void VerifyThenEndJob(WorkerHost& host, int p, const Checksum& sum, bool allStopped) {
  JobSlot& slot = host.slots().jobOf(p);
  // The slot is released, and the host torn down, only once this thread is gone.
  slot.LiveWorkers.fetch_add(1);
  host.WorkerThreadStarted();
  // The lambda copies p, sum and allStopped, so the thread keeps its own values after the caller
  // returns.
  auto run = [&host, p, sum, allStopped] {
    VerifyAndEnd(host, p, sum, allStopped);
    // WorkerEnded runs on the event loop, where the slot is released; WorkerThreadEnded comes
    // last, after the thread's final use of the host.
    host.PostTask([&host, p] { WorkerEnded(host, p); });
    host.WorkerThreadEnded(p, false);
  };
  try {
    // Nothing joins the thread; its end is signalled only through the posted task and
    // WorkerThreadEnded.
    std::thread(run).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the file is verified here.
    run();
  }
}

}  // namespace halvoreen
