#include "control/handoff.h"

#include <cctype>

#include "store/cipher.h"
#include "store/linebreak.h"

namespace halvoreen {
namespace {

// Splits at the first separator: without one, the part before counts as empty and the part
// after as the whole text.
void SplitAtFirst(const std::string& text, char sep, std::string& before, std::string& after) {
  const size_t at = text.find(sep);
  if (at == std::string::npos) {
    before.clear();
    after = text;
    return;
  }
  before = text.substr(0, at);
  after = text.substr(at + 1);
}

constexpr char kSeparator = '\x0B';

bool TakenAddress(std::string_view address) {
  auto starts = [address](std::string_view scheme) {
    if (address.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://") || starts("ftp://");
}

// The text before the next separator; empty when none is left.
std::string_view BeforeSeparator(std::string_view text) {
  const size_t at = text.find(kSeparator);
  return at == std::string_view::npos ? std::string_view() : text.substr(0, at);
}

// Drops everything up to and including the first separator; nothing when there is none.
void DropThroughSeparator(std::string_view& text) {
  const size_t at = text.find(kSeparator);
  if (at != std::string_view::npos) text.remove_prefix(at + 1);
}

// The referring page becomes the Referer header of the jobs: one with a line break in it is
// dropped, and the jobs get the default Referer instead.
std::string RefererOrNone(std::string_view page) {
  return HoldsLineBreak(page) ? std::string() : std::string(page);
}

}  // namespace

HandOffForm ParseHandOffText(std::string_view text, HandOffTexts& out) {
  if (text.substr(0, 6) == "URLADD") {
    const std::string_view s = text.substr(6);
    const size_t first = s.find(kSeparator);
    const size_t last = s.rfind(kSeparator);
    out.PendingUrl = first == std::string_view::npos ? "" : std::string(s.substr(0, first));
    out.PendingNote = first == last ? "" : std::string(s.substr(first + 1, last - first - 1));
    out.PendingReferer = RefererOrNone(last == std::string_view::npos ? s : s.substr(last + 1));
    return HandOffForm::kSingleAddress;
  }
  out.PendingBatchUrls.clear();
  out.PendingBatchComments.clear();
  out.PendingBatchReferer = RefererOrNone(BeforeSeparator(text));
  std::string_view rest = text;
  for (;;) {
    DropThroughSeparator(rest);
    const std::string_view address = BeforeSeparator(rest);
    DropThroughSeparator(rest);
    const std::string_view comment = BeforeSeparator(rest);
    if (address.empty()) break;
    if (TakenAddress(address)) {
      out.PendingBatchUrls.emplace_back(address);
      out.PendingBatchComments.emplace_back(comment);
    }
  }
  return HandOffForm::kAddressList;
}

bool ParseAddUrlCommandLine(const std::vector<std::string>& args, HandOffTexts& out) {
  if (args.size() < 2 || args[0] != "addurl") return false;
  // A lone qvd:// link is what the desktop entry hands over when one is clicked; it is never a
  // referring page, so it is taken as the address.
  if (args[1].find(kSeparator) == std::string::npos && IsEncipheredLink(args[1])) {
    out.PendingUrl = args[1];
    out.PendingNote.clear();
    out.PendingReferer.clear();
    return true;
  }
  std::string rest;
  SplitAtFirst(args[1], kSeparator, out.PendingUrl, rest);
  SplitAtFirst(rest, kSeparator, out.PendingNote, out.PendingReferer);
  out.PendingReferer = RefererOrNone(out.PendingReferer);
  return true;
}

}  // namespace halvoreen
