/*
 * Finds the first value of a connection's parameters that holds a line break: the address, then
 * its server, user name, password and path, then the Referer, the user agent, the job's header
 * lines and its cookies.
 */
#include "workers/workerparams.h"

#include <utility>

#include "store/inidocument.h"
#include "store/jobaddress.h"
#include "store/linebreak.h"

namespace halvoreen {

std::string_view ValueHoldingLineBreak(const WorkerParams& w) {
  // The address as the parse reads it (a link's content may end with blanks).
  const std::string_view address = TrimBlanks(w.address);
  if (AddressHoldsLineBreak(address)) return "address";
  const bool ftp = StartsWithNoCase(address, "ftp://");
  // The names are string literals, so the returned view stays valid after the call.
  const std::pair<std::string_view, const std::string*> parts[] = {{"server", &w.server},
                                                                   {"user name", &w.user},
                                                                   {"password", &w.password},
                                                                   {"path", &w.serverPath}};
  for (const auto& [name, value] : parts)
    if (HoldsLineBreak(*value) || (ftp && HoldsEncodedLineBreak(*value))) return name;
  if (HoldsLineBreak(w.referer)) return "referer";
  if (HoldsLineBreak(w.userAgent)) return "user agent";
  for (const std::string& line : w.headers)
    if (HoldsLineBreak(line)) return "header";
  for (const std::string& line : w.cookies)
    if (HoldsLineBreak(line)) return "cookie";
  return {};
}

}  // namespace halvoreen
