/*
 * Sends a second start's command line to the running copy and turns the outcome into an exit
 * status. An addurl line becomes one text message; anything else becomes an empty show request.
 * The send is retried every 100 ms while no one listens, until patience runs out.
 */
#include "app/secondstart.h"

#include <cstdio>
#include <thread>

#include "control/handoff.h"
#include "integration/channel/handoffsocket.h"
#include "integration/channel/handofftext.h"

namespace halvoreen {

int HandToRunningCopy(const std::vector<std::string>& args, const std::string& socketPath,
                      std::chrono::milliseconds patience) {
  using Status = HandOffSendResult::Status;
  HandOffTexts texts;
  const bool addUrl = ParseAddUrlCommandLine(args, texts);
  // Split by the command line's rule, then written as the channel's single address.
  const std::string text =
      addUrl ? SingleAddressText(texts.PendingUrl, texts.PendingNote, texts.PendingReferer)
             : std::string();
  const HandOffKind kind = addUrl ? HandOffKind::kText : HandOffKind::kShow;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  HandOffSendResult sent;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Each attempt gets at least one second, even after the deadline, so a copy that starts
    // listening late still has time to answer.
    sent = SendHandOff(socketPath, kind, text, std::max(left, std::chrono::milliseconds(1000)));
    // The check follows the send, so one attempt is made even with zero patience.
    if (sent.status != Status::kNoListener || left.count() <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (sent.status == Status::kAnswered && sent.reply == HandOffReply::kOpened) return 0;
  if (sent.status == Status::kAnswered) {
    std::fprintf(stderr, "halvoreen: %s\n",
                 sent.reply == HandOffReply::kDropped
                     ? "a dialog is open in the running Halvoreen; the address was not taken"
                     : "the running Halvoreen is closing");
  } else {
    std::fprintf(stderr, "halvoreen: the running copy cannot be reached: %s\n", sent.error.c_str());
  }
  return 1;
}

}  // namespace halvoreen
