/*
 * Checks a finished job's file against its expected checksum on a detached thread of its own.
 * Start checks the job on the loop, puts its key in the shared running set and counts the thread
 * with the engine. The thread hashes the file, posts percentage texts to the row while the job is
 * still in the set, then posts the result to Report and uncounts itself. Report takes the key out
 * of the set and refreshes the commands, so the job can be verified again.
 */
#include "control/jobverifier.h"

#include <cstring>
#include <system_error>
#include <thread>

#include "control/engine.h"
#include "store/checksum.h"
#include "store/jobrecord.h"
#include "store/translation.h"
#include "workers/filehash.h"

namespace halvoreen {
namespace {

// On the loop, once the file was read.
void Report(Engine& engine, const std::string& jobKey, const std::string& file, const Checksum& sum,
            const FileHash& hash) {
  // The progress text is cleared whatever the outcome.
  engine.SetRowText(jobKey, kColTimeLeft, "");
  const int row = engine.RowIndexOf(jobKey);
  // kStopped (StopAll during hashing) logs nothing; only the Time Left text goes.
  switch (hash.outcome) {
    case FileHash::kStopped:
      break;
    case FileHash::kFailed:
      engine.Log("Error", jobKey, 0,
                 T("Can't read the file to verify its checksum") + " " + file +
                     (hash.error ? ": " + std::string(std::strerror(hash.error)) : std::string()));
      break;
    case FileHash::kDone:
      // A match also clears an earlier mismatch text from the row's failure column.
      if (hash.hex == sum.hex) {
        engine.Log("Info", jobKey, 0, T("Checksum verified") + ": " + ChecksumText(sum));
        engine.rows().SetFailure(row, "");
      } else {
        // The computed value is shown under the expected checksum's algorithm.
        const std::string text = T("Checksum mismatch") + ": " + T("expected") + " " +
                                 ChecksumText(sum) + ", " + T("got") + " " +
                                 ChecksumText(Checksum{sum.algo, hash.hex});
        engine.Log("Error", jobKey, 0, text);
        engine.rows().SetFailure(row, text);
      }
      break;
  }
  engine.RefreshCommands(jobKey);
}

}  // namespace

bool JobVerifier::CanVerify(const std::string& jobKey) const {
  return engine_.JobState(jobKey) == kStateDone && !running_->count(jobKey) &&
         ExpectedChecksum(JobRecordView(engine_.store(), jobKey)).has_value();
}

std::string JobVerifier::Start(const std::string& jobKey) {
  if (engine_.JobState(jobKey) != kStateDone) return T("The job is not finished");
  if (running_->count(jobKey)) return T("The checksum is being verified");
  const JobRecordView rec(engine_.store(), jobKey);
  const auto sum = ExpectedChecksum(rec);
  if (!sum) return T("The job has no checksum to compare with");
  const std::string file = rec.LocalFile();
  Engine& engine = engine_;
  auto running = running_;
  auto run = [&engine, running, jobKey, file, sum = *sum] {
    // The last percent posted; starting at -1 means even 0 is posted once.
    int shown = -1;
    const FileHash hash = HashFile(
        file, sum.algo, [&engine] { return engine.StopAll().load(); },
        [&](int64_t done, int64_t total) {
          // Whole percent: 150 of 1000 bytes gives 15, and an empty file (total 0) gives 100.
          const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
          if (percent == shown) return;
          shown = percent;
          engine.PostTask([&engine, running, jobKey, percent] {
            if (!running->count(jobKey)) return;
            engine.SetRowText(jobKey, kColTimeLeft,
                              T("Verifying") + " " + std::to_string(percent) + "%");
          });
        });
    // The key leaves the running set before Report, so the RefreshCommands inside Report sees the
    // job as verifiable again.
    engine.PostTask([&engine, running, jobKey, file, sum, hash] {
      running->erase(jobKey);
      Report(engine, jobKey, file, sum, hash);
    });
    // Last: the engine may be torn down once no such thread is left.
    engine.WorkerThreadEnded(-1, false);
  };
  // Set before the thread exists, so a second Start for the same job is refused at once.
  running_->insert(jobKey);
  engine_.Log("Info", jobKey, 0,
              T("Verifying the checksum") + " " + ChecksumText(*sum) + ": " + file);
  // The thread is counted here and uncounted by itself as its last step; when no thread can be
  // had, the catch undoes both the count and the running entry.
  engine_.WorkerThreadStarted();
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    running_->erase(jobKey);
    engine_.WorkerThreadEnded(-1, false);
    return T("No thread could be started for the verification");
  }
  engine_.RefreshCommands(jobKey);
  return {};
}

}  // namespace halvoreen
