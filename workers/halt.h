#pragma once
// Why a job's run ended early: the halts of its connections, each with its log text. The first
// halt of a run is kept in the job slot and given with the job's end to the front end.

#include <cstdint>

namespace halvoreen {

enum class HaltReason : uint8_t {
  kNone = 0,
  kFileNotFound,        // the server has no such file (or refused the encoded retry)
  kNoResume,            // the server ignores ranges
  kRemoteChanged,       // the server's size differs from the job's
  kSizeUnknown,         // the server does not state the file's length
  kBadRedirect,         // a redirect to a target that cannot be used
  kCannotConnect,       // the server could not be reached
  kTimeout,             // nothing arrived within the time-out
  kFileError,           // the partial or finished file could not be made, written or renamed
  kUserStop,            // stopped by the user
  kConnectionLost,      // the transfer broke off before its end, again and again
  kBadReply,            // the server's replies are malformed, too long, or not the requested range
  kEndlessRedirects,    // the redirects went on past the limit without reaching a file
  kCertificateRefused,  // the server's certificate was refused (name, validity or authority)
  kLineBreak,           // a value to be sent (address part, header) holds a CR, LF or NUL
  kServerBusy,          // the server answered 5xx, 429 or 408: it cannot serve the file now
  kLoginRefused,        // the FTP server refused the log-in
  kChecksumMismatch,    // the complete file does not hash to the job's checksum
};

// The untranslated log text of a halt (T() is applied where it is logged); empty for kNone.
const char* HaltText(HaltReason reason);

}  // namespace halvoreen
