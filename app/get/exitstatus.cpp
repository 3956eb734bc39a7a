/*
 * Maps the first halt reason of a job that ended without its file to halvoreen-get's exit status.
 * Reasons with the same remedy share one status; for example, every reachability or refusal reason
 * gives kExitNetwork.
 */
#include "app/get/exitstatus.h"

namespace halvoreen {

GetExitStatus ExitStatusFor(HaltReason reason) {
  switch (reason) {
    case HaltReason::kFileNotFound:
    case HaltReason::kBadRedirect:
    case HaltReason::kEndlessRedirects:
      return kExitNotFound;
    case HaltReason::kNoResume:
    case HaltReason::kSizeUnknown:
      return kExitNoRanges;
    case HaltReason::kRemoteChanged:
      return kExitRemoteChanged;
    case HaltReason::kCannotConnect:
    case HaltReason::kTimeout:
    case HaltReason::kConnectionLost:
    case HaltReason::kCertificateRefused:
    case HaltReason::kServerBusy:
    case HaltReason::kLoginRefused:
      return kExitNetwork;
    case HaltReason::kBadReply:
      return kExitBadReply;
    case HaltReason::kFileError:
      return kExitFileError;
    case HaltReason::kUserStop:
      return kExitInterrupted;
    case HaltReason::kLineBreak:
      return kExitUsage;
    case HaltReason::kChecksumMismatch:
      return kExitChecksumMismatch;
    // A halt with no reason falls to the general failure status, as does any reason not listed.
    case HaltReason::kNone:
      break;
  }
  return kExitFailed;
}

}  // namespace halvoreen
