#pragma once
// The hand-off texts the add-job dialog takes when it opens, the lists the batch dialog takes in
// list mode, and the command line that fills the texts: "addurl" followed by one argument
// holding address, comment and referring page separated by the character 0x0B.

#include <string>
#include <vector>

namespace halvoreen {

struct HandOffTexts {
  std::string PendingUrl;
  std::string PendingNote;
  std::string PendingReferer;
  // For the batch dialog: addresses with one comment each and the referring page of them all;
  // BatchListMode set means the next batch dialog opens in list mode with them.
  std::vector<std::string> PendingBatchUrls{};
  std::vector<std::string> PendingBatchComments{};
  std::string PendingBatchReferer{};
  bool BatchListMode = false;
  void Clear() { *this = HandOffTexts{}; }
};

// args without the program name. False (texts untouched) unless args[0] is exactly "addurl"
// and a second argument is present.
bool ParseAddUrlCommandLine(const std::vector<std::string>& args, HandOffTexts& out);

}  // namespace halvoreen
