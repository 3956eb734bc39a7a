/*
 * Maps each halt reason to its untranslated log text; kNone gives the empty text, and callers
 * translate the text with T() where they log it.
 */
#include "workers/halt.h"

namespace halvoreen {

// Each enumerator has its own case and no default, so a compiler that warns about unhandled
// enumerators flags a new reason that was given no text.
const char* HaltText(HaltReason reason) {
  switch (reason) {
    case HaltReason::kNone:
      return "";
    case HaltReason::kFileNotFound:
      return "File not exist";
    case HaltReason::kNoResume:
      return "This site doesn't support resume, Trovik halt";
    case HaltReason::kRemoteChanged:
      return "Remote file has been changed";
    case HaltReason::kSizeUnknown:
      return "The actual size of downloading file is unknown";
    case HaltReason::kBadRedirect:
      return "The redirect URL is invalid";
    case HaltReason::kCannotConnect:
      return "Can't connect to host";
    case HaltReason::kTimeout:
      return "Receive timeout";
    case HaltReason::kFileError:
      return "File error";
    case HaltReason::kUserStop:
      return "Cancelled by user";
    case HaltReason::kConnectionLost:
      return "Error occurs when receiving data";
    case HaltReason::kBadReply:
      return "The server's reply does not match the requested range";
    case HaltReason::kEndlessRedirects:
      return "The redirects do not end";
    case HaltReason::kCertificateRefused:
      return "The server's certificate was refused";
    case HaltReason::kLineBreak:
      return "A line break or NUL character in the job's address or headers";
    case HaltReason::kServerBusy:
      return "The server cannot serve the file now";
    case HaltReason::kLoginRefused:
      return "The server refused the log-in";
    case HaltReason::kChecksumMismatch:
      return "Checksum mismatch";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; it gets
  // the same empty text as kNone.
  return "";
}

}  // namespace halvoreen
