#pragma once
// halvoreen-get's exit statuses, and the one a job's halt gives.

#include "workers/halt.h"

namespace halvoreen {

enum GetExitStatus : int {
  kExitDone = 0,               // the file is complete in its place
  kExitFailed = 1,             // the job ended without its file for another reason
  kExitUsage = 2,              // bad option or address
  kExitFileError = 3,          // the partial or finished file could not be made, written or named
  kExitNetwork = 4,            // the server could not be reached, or sent nothing in time
  kExitNotFound = 5,           // the server has no such file, or redirected to an unusable address
  kExitNoRanges = 6,           // the server ignores ranges or does not state the file's length
  kExitRemoteChanged = 7,      // the server's file is no longer the one the job started on
  kExitJobFile = 8,            // the job file cannot be read or written (nothing in it is replaced)
  kExitFolderBusy = 9,         // another program uses the data folder
  kExitZipUnreadable = 10,     // --fix-zip: the file could not be tested as a zip archive
  kExitNotRepaired = 11,       // --fix-zip: no finished job for it, or it could not be made partial
  kExitBadReply = 12,          // the server's replies were malformed or not what was asked for
  kExitChecksumMismatch = 13,  // the complete file does not hash to its checksum
  kExitNothingToVerify = 14,   // --verify: no finished job, or no checksum to compare with
  kExitInterrupted = 130,      // stopped by Ctrl-C or SIGTERM; the job resumes where it stopped
};

// The status for a job that ended without its file, by the first halt of its run.
GetExitStatus ExitStatusFor(HaltReason reason);

}  // namespace halvoreen
