#include "control/handoff.h"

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

}  // namespace

bool ParseAddUrlCommandLine(const std::vector<std::string>& args, HandOffTexts& out) {
  if (args.size() < 2 || args[0] != "addurl") return false;
  constexpr char kSeparator = '\x0B';
  std::string rest;
  SplitAtFirst(args[1], kSeparator, out.PendingUrl, rest);
  SplitAtFirst(rest, kSeparator, out.PendingNote, out.PendingReferer);
  return true;
}

}  // namespace halvoreen
