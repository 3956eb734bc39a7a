#pragma once
// The hand-off texts the add-job dialog takes when it opens, the lists the batch dialog takes in
// list mode, and the command line that fills the texts: "addurl" followed by one argument
// holding address, comment and referring page separated by the character 0x0B.

#include <string>
#include <string_view>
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

// The two texts a running program receives from the browser side or a second start, VT being
// the character 0x0B:
//   single address: "URLADD" address VT comment VT referring page
//   address list:   referring page VT address 1 VT comment 1 VT ... address n VT comment n VT
enum class HandOffForm { kSingleAddress, kAddressList };

// text: the received text up to its first zero byte. A single address fills PendingUrl (before
// the first VT), PendingNote (between the first and the last VT) and PendingReferer (after the
// last VT; all of it without a VT). A list fills PendingBatchReferer (before the first VT) and,
// pair by pair, PendingBatchUrls and PendingBatchComments with the addresses that begin with
// http://, https:// or ftp:// (ignoring case); an empty address ends the list, and a last comment
// without its VT counts as empty. BatchListMode is left alone. A referring page that holds a
// line break (CR or LF) is taken as none: it would be sent as a header value.
HandOffForm ParseHandOffText(std::string_view text, HandOffTexts& out);

// args without the program name. False (texts untouched) unless args[0] is exactly "addurl"
// and a second argument is present. A second argument without any separator is the referring
// page, except a qvd:// link, which is the address.
bool ParseAddUrlCommandLine(const std::vector<std::string>& args, HandOffTexts& out);

}  // namespace halvoreen
