#pragma once
// A start while another copy runs hands its command line to that copy over the hand-off channel:
// "addurl" with its texts becomes the single-address message (the running copy's add-job dialog
// opens with them), anything else asks the running copy to bring its window to the front.

#include <chrono>
#include <string>
#include <vector>

namespace halvoreen {

// args without the program name. How long the running copy has to start listening (it may be
// starting at this moment) and to answer. Returns the process's exit status: 0 when the
// running copy took the request, 1 with a line on standard error otherwise.
int HandToRunningCopy(const std::vector<std::string>& args, const std::string& socketPath,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(10000));

}  // namespace halvoreen
