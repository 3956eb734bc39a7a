// halvoreen-nm-host: the native-messaging host the browsers start for the Halvoreen extension.
// It reads the extension's messages from standard input (32-bit length in the machine's byte
// order, then JSON), hands each as a hand-off text to the running program over its local
// socket, starting the program first when none runs, and answers each with a JSON status on
// standard output. A message that cannot be read is answered with an error, never a crash.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/nmhost/hostrequest.h"
#include "app/nmhost/programstart.h"
#include "integration/channel/handoffsocket.h"
#include "integration/channel/nativemessage.h"

using namespace halvoreen;
using namespace std::chrono_literals;

namespace {

// Enough for the program to take an 8 MiB list; a started program has this long to listen.
constexpr auto kSendTimeout = 15s;
constexpr auto kStartTimeout = 30s;
constexpr auto kStartPoll = 100ms;
constexpr auto kEndedGrace = 2s;

HandOffSendResult Deliver(const std::string& text) {
  const std::string socket = HandOffSocketPath();
  HandOffSendResult sent = SendHandOff(socket, HandOffKind::kText, text, kSendTimeout);
  if (sent.status != HandOffSendResult::Status::kNoListener) return sent;
  const std::string program = DesktopProgram();
  const pid_t pid = StartDetached(program);
  if (pid < 0)
    return {HandOffSendResult::Status::kFailed, HandOffReply::kBusy, "cannot start " + program};
  auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kStartPoll);
    sent = SendHandOff(socket, HandOffKind::kText, text, kSendTimeout);
    if (sent.status != HandOffSendResult::Status::kNoListener) return sent;
    // A program that ended at once (no display, or a copy started at the same moment that
    // listens soon) leaves a short grace.
    if (!ended && Ended(pid)) {
      ended = true;
      deadline = std::min(deadline, std::chrono::steady_clock::now() + kEndedGrace);
    }
  }
  return {
      HandOffSendResult::Status::kFailed, HandOffReply::kBusy,
      program + (ended ? " ended without listening" : " was started but did not listen in time")};
}

std::string Answer(const HandOffSendResult& sent) {
  using Status = HandOffSendResult::Status;
  if (sent.status != Status::kAnswered) return HostAnswer(false, "failed", sent.error);
  switch (sent.reply) {
    case HandOffReply::kOpened:
      return HostAnswer(true, "opened");
    case HandOffReply::kDropped:
      return HostAnswer(false, "dropped", "a dialog of Halvoreen is open: close it and try again");
    case HandOffReply::kBusy:
      break;
  }
  return HostAnswer(false, "busy", "Halvoreen is closing");
}

}  // namespace

int main() {
  for (;;) {
    std::string message;
    switch (ReadNativeMessage(STDIN_FILENO, message)) {
      case NativeReadStatus::kEnd:
        return 0;
      case NativeReadStatus::kTruncated:
        WriteNativeMessage(STDOUT_FILENO, HostAnswer(false, "failed", "the message ended early"));
        return 1;
      case NativeReadStatus::kOversize:
        // The rest of the pipe cannot be read in step any more.
        WriteNativeMessage(STDOUT_FILENO, HostAnswer(false, "failed", "the message is too large"));
        return 1;
      case NativeReadStatus::kMessage:
        break;
    }
    const HostRequest request = ParseHostRequest(message);
    const std::string answer =
        request.valid ? Answer(Deliver(request.text)) : HostAnswer(false, "failed", request.error);
    if (!WriteNativeMessage(STDOUT_FILENO, answer)) return 1;
  }
}
