#pragma once
// The hand-off texts the add-job dialog takes when it opens, and the command line that fills
// them: "addurl" followed by one argument holding address, comment and referring page separated
// by the character 0x0B.

#include <string>
#include <vector>

namespace halvoreen {

struct HandOffTexts {
  std::string PendingUrl;
  std::string PendingNote;
  std::string PendingReferer;
  void Clear() { *this = HandOffTexts{}; }
};

// args without the program name. False (texts untouched) unless args[0] is exactly "addurl"
// and a second argument is present.
bool ParseAddUrlCommandLine(const std::vector<std::string>& args, HandOffTexts& out);

}  // namespace halvoreen
