/*
 * Hashes a finished job's file again and compares it with its expected checksum, then turns the
 * result into an exit status. The job is found by address or local file and must be finished. A
 * --checksum value is stored in the record first, so ExpectedChecksum reads it. Hashing reports a
 * percentage on err while on a terminal and not quiet, and that line is erased before the outcome
 * is told.
 */
#include "app/get/verify.h"

#include <cstring>

#include "app/get/exitstatus.h"
#include "app/get/fixzip.h"
#include "app/get/getoptions.h"
#include "app/get/terminaltext.h"
#include "control/engine.h"
#include "store/checksum.h"
#include "store/jobrecord.h"
#include "store/translation.h"
#include "workers/filehash.h"

namespace halvoreen {

int RunVerify(Engine& engine, const GetOptions& options, bool terminal, std::FILE* out,
              std::FILE* err, const std::function<bool()>& stop) {
  auto fail = [&](int status, const std::string& message) {
    std::fprintf(err, "halvoreen-get: %s\n", TerminalText(message).c_str());
    return status;
  };
  const std::string key = FindJobByUrlOrFile(engine, options.url);
  if (key.empty()) return fail(kExitNothingToVerify, T("No job downloads") + " " + options.url);
  JobRecord rec(engine.store(), key);
  if (!rec.Finished())
    return fail(kExitNothingToVerify, T("The job is not finished") + ": " + options.url);
  // This runs before ExpectedChecksum, so the value given on the command line wins and the job
  // keeps it.
  if (options.checksum) rec.SetText(jobkey::kChecksum, ChecksumText(*options.checksum));
  const auto sum = ExpectedChecksum(rec);
  if (!sum)
    return fail(kExitNothingToVerify,
                T("The job has no checksum to compare with (give one with --checksum)") + ": " +
                    options.url);
  const std::string file = rec.LocalFile();
  // A value of -1 means no progress has been printed. A percent is redrawn only when it changes,
  // and a total of 0 shows 100%.
  int shown = -1;
  const FileHash hash = HashFile(file, sum->algo, stop, [&](int64_t done, int64_t total) {
    if (!terminal || options.quiet) return;
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    if (percent == shown) return;
    shown = percent;
    std::fprintf(err, "\r%s %d%%", T("Verifying").c_str(), percent);
    std::fflush(err);
  });
  // The progress line is erased only if something was printed, so quiet or non-terminal output
  // stays untouched.
  if (shown >= 0) std::fprintf(err, "\r\033[K");
  switch (hash.outcome) {
    case FileHash::kStopped:
      return fail(kExitInterrupted, T("Stopped"));
    case FileHash::kFailed:
      return fail(kExitFileError,
                  T("Can't read the file to verify its checksum") + " " + file +
                      (hash.error ? ": " + std::string(std::strerror(hash.error)) : std::string()));
    case FileHash::kDone:
      break;
  }
  // The two hex texts are compared exactly as strings.
  if (hash.hex != sum->hex)
    return fail(kExitChecksumMismatch,
                T("Checksum mismatch") + ": " + T("expected") + " " + ChecksumText(*sum) + ", " +
                    T("got") + " " + ChecksumText(Checksum{sum->algo, hash.hex}) + ": " + file);
  // Quiet mode prints neither the message nor the path, but the exit status still tells success.
  if (!options.quiet) {
    std::fprintf(err, "%s: %s\n", T("Checksum verified").c_str(), ChecksumText(*sum).c_str());
    std::fprintf(out, "%s\n", TerminalText(file).c_str());
  }
  return kExitDone;
}

}  // namespace halvoreen
