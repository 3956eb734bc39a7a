/*
 * Handles halvoreen-get's --fix-zip. RunFixZip first finds the job by address or local file. It
 * checks that the job is finished, that its file exists and that nothing blocks a repair, then
 * tests the archive, printing progress and each damaged entry to out. Finally it has the engine
 * turn the damaged ranges back into blocks of the job. The returned FixZipRun holds an exit status
 * when the run ends here, its message already on stderr through Ends. It holds the job key with no
 * status when there is something to fetch again.
 */
#include "app/get/fixzip.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/get/exitstatus.h"
#include "app/get/getoptions.h"
#include "app/get/terminaltext.h"
#include "control/engine.h"
#include "store/jobaddress.h"
#include "store/jobrecord.h"
#include "store/translation.h"
#include "zip/ziprepair.h"
#include "zip/ziptest.h"

namespace halvoreen {
namespace {

namespace fs = std::filesystem;

// Makes the path absolute, then canonical as far as it exists, so that two spellings of one file
// compare equal. On any filesystem error the input comes back unchanged.
std::string SamePath(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : p.string();
}

// Prints the message to stderr only when one is given, and returns an empty job key with the
// status.
FixZipRun Ends(int status, const std::string& message = {}) {
  if (!message.empty()) std::fprintf(stderr, "halvoreen-get: %s\n", TerminalText(message).c_str());
  return {{}, status};
}

}  // namespace

// Every job is tried by its tidied address before any is tried by its local file, so an address
// match wins. Jobs with no local file are skipped, and an empty key means no match.
std::string FindJobByUrlOrFile(Engine& engine, const std::string& target) {
  JobStore& store = engine.store();
  const std::string url = TidyTypedAddress(target, true);
  for (const std::string& job : store.ListJobs())
    if (JobRecordView(store, job).Url() == url) return job;
  const std::string file = SamePath(target);
  for (const std::string& job : store.ListJobs()) {
    const std::string local = JobRecordView(store, job).LocalFile();
    if (!local.empty() && SamePath(local) == file) return job;
  }
  return {};
}

FixZipRun RunFixZip(Engine& engine, const GetOptions& options, std::FILE* out) {
  const std::string key = FindJobByUrlOrFile(engine, options.url);
  if (key.empty()) return Ends(kExitNotRepaired, T("No job downloads") + " " + options.url);
  const JobRecordView rec(engine.store(), key);
  const std::string file = rec.LocalFile();
  if (!rec.Finished())
    return Ends(kExitNotRepaired, T("The job is not finished") + ": " + options.url);
  std::error_code ec;
  // A missing file ends with kExitZipUnreadable and the system's no-such-file text before any test
  // is started.
  if (!fs::exists(file, ec)) {
    return Ends(kExitZipUnreadable,
                T("Cannot open the archive") + " " + file + ": " + std::strerror(ENOENT));
  }
  if (const std::string blocker = RepairBlocker(engine.store(), key); !blocker.empty())
    return Ends(kExitNotRepaired, blocker);
  // The job's row, which the repair turns from "Done" to "Stop" and the download then uses.
  engine.rows().LoadJob(engine.store(), key);

  // The percent line is drawn only on a terminal, and only when output is neither quiet nor
  // verbose.
  const bool tty = isatty(fileno(out)) && !options.quiet && !options.verbose;
  if (!options.quiet)
    std::fprintf(out, "%s %s\n", T("Testing").c_str(), TerminalText(file).c_str());
  ZipTestHooks hooks;
  hooks.progress = [&](int percent) {
    if (!tty) return;
    // The carriage return rewrites the same spot each time, e.g. 7 prints as "  7%".
    std::fprintf(out, "\r%3d%%", percent);
    std::fflush(out);
  };
  hooks.damaged = [&](const ZipDamage& d) {
    if (options.quiet) return;
    // Blanks the four-character percent so that the damaged line starts on a clean line.
    if (tty) std::fputs("\r    \r", out);
    // The name is as the archive holds it: any bytes at all.
    std::fprintf(out, "%s %d %s: %lld %lld\n", T("Damaged entry").c_str(), d.entry,
                 TerminalText(d.name).c_str(), static_cast<long long>(d.first),
                 static_cast<long long>(d.last));
    std::fflush(out);
  };
  const ZipTestResult result = TestZipArchive(file, hooks);
  if (tty) std::fputs("\r    \r", out);
  // The order matters here: an unreadable archive fails, an archive with no damage ends done, and
  // only damage leads on to a repair.
  if (!result.error.empty()) return Ends(kExitZipUnreadable, result.error);
  if (result.damaged.empty()) {
    if (!options.quiet) std::fprintf(out, "%s\n", NoCrcErrorText(result).c_str());
    return Ends(kExitDone);
  }
  const ZipRepairOutcome outcome = engine.ApplyZipRepair(key, result.damaged);
  if (!outcome.applied()) return Ends(kExitNotRepaired, outcome.error);
  // An unwritten job file is only warned about, and the run still goes on to fetch the blocks.
  if (!outcome.flushed)
    std::fprintf(stderr, "halvoreen-get: %s\n", T("The job file could not be written").c_str());
  if (!options.quiet) {
    if (outcome.plan.mergedEntries > 0)
      std::fprintf(
          out, "%s\n",
          FormatMessage(T("%d damaged entries were merged with their neighbours, so that every "
                          "damaged byte is fetched again in at most ten blocks"),
                        "", outcome.plan.mergedEntries)
              .c_str());
    std::fprintf(
        out, "%s\n",
        FormatMessage(T("%d bytes are fetched again"), "", outcome.plan.MissingBytes()).c_str());
    std::fflush(out);
  }
  // No status means that the caller continues with the download of this key.
  return {key, std::nullopt};
}

}  // namespace halvoreen
