#pragma once
// Where the hand-off socket lives and the sending end of it. The socket is named "Pellorin" in
// a folder of the user's own with mode 0700: $XDG_RUNTIME_DIR/halvoreen-<uid>, or, without a
// runtime folder, $TMPDIR (else /tmp)/halvoreen-<uid>. Both ends check that the folder belongs
// to the user and that the process at the other end runs under the same user id.

#include <chrono>
#include <string>
#include <string_view>

#include "integration/channel/handoffframe.h"

namespace halvoreen {

std::string HandOffFolder();
// HandOffFolder() + "/Pellorin".
std::string HandOffSocketPath();

// Creates folder with mode 0700 or checks an existing one: a real folder (not a link) of this
// user, closed to everyone else (tightened to 0700 when it is this user's). False with a reason
// in error otherwise.
bool PrepareHandOffFolder(const std::string& folder, std::string& error);

struct HandOffSendResult {
  enum class Status {
    kAnswered,    // the frame arrived; reply holds the receiver's answer
    kNoListener,  // nothing listens at the path (no running program)
    kRefused,     // the receiver closed without an answer
    kUnsafe,      // the folder or the listener does not belong to this user: nothing was sent
    kFailed,      // any other failure, or no answer in time
  };
  Status status = Status::kFailed;
  HandOffReply reply = HandOffReply::kBusy;
  std::string error{};
};

// Sends one frame to the socket at path and waits for the answer, all within timeout.
HandOffSendResult SendHandOff(const std::string& path, HandOffKind kind, std::string_view payload,
                              std::chrono::milliseconds timeout);

}  // namespace halvoreen
