#include "store/jobaddress.h"

#include <utility>

#include "store/cipher.h"
#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/linebreak.h"

namespace halvoreen {
namespace {

constexpr size_t npos = std::string::npos;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool LinkEndsWithMarker(std::string_view link) {
  std::string content = ReadLinkContent(link);
  std::string_view t = TrimBlanks(content);
  return t.size() >= kLinkMarker.size() && t.substr(t.size() - kLinkMarker.size()) == kLinkMarker;
}

struct SchemeForm {
  AddressScheme scheme;
  std::string_view prefix;  // as it must be written; ftp is recognised in any case
  std::string_view defaultPort;
};

constexpr SchemeForm kHttps{AddressScheme::kHttps, "https://", "443"};
constexpr SchemeForm kHttp{AddressScheme::kHttp, "http://", "80"};
constexpr SchemeForm kFtp{AddressScheme::kFtp, "ftp://", "21"};

// http and https must be written in lower case; a first letter "h" in any case means the address
// is meant as one of them, so "HTTP://" is refused rather than tried as ftp.
const SchemeForm* RecogniseScheme(std::string_view w) {
  if (w.empty()) return nullptr;
  if (w[0] == 'h' || w[0] == 'H') {
    if (StartsWith(w, kHttps.prefix)) return &kHttps;
    if (StartsWith(w, kHttp.prefix)) return &kHttp;
    return nullptr;
  }
  return StartsWithNoCase(w, kFtp.prefix) ? &kFtp : nullptr;
}

}  // namespace

std::string_view AddressProblemText(AddressProblem problem) {
  switch (problem) {
    case AddressProblem::kDuplicateUrl:
      return "Duplicate URL";
    case AddressProblem::kBadTargetUrl:
      return "Bad target URL";
    case AddressProblem::kLineBreak:
      return "Line break in the address";
    case AddressProblem::kNone:
      break;
  }
  return {};
}

ParsedAddress ParseJobAddress(std::string_view address, const AddressParseContext& context) {
  ParsedAddress r;
  auto refuse = [&r] { r.problem = AddressProblem::kBadTargetUrl; };

  if (context.isDuplicate && context.isDuplicate(address))
    r.problem = AddressProblem::kDuplicateUrl;

  std::string w;
  if (IsEncipheredLink(address)) {
    r.isLink = true;
    if (context.acceptLinks) {
      w = ReadLinkAddress(address);
      r.linkHadMarker = LinkEndsWithMarker(address);
    } else {
      refuse();
    }
  } else {
    w = std::string(address);
  }
  r.address = w;

  std::string port = context.port;
  // Index of the first character after "//": where the user information or the host begins.
  size_t hostStart = npos;
  if (const SchemeForm* form = RecogniseScheme(w)) {
    r.scheme = form->scheme;
    if (port.empty()) port = form->defaultPort;
    hostStart = form->prefix.size();
    // Without user information the address gets the anonymous account, so that every later
    // step finds "user:password@" before the host.
    size_t slash = w.find('/', hostStart);
    if (slash == npos || w.find('@') > slash) {
      w.insert(hostStart,
               std::string(kAnonymousUser) + ":" + std::string(kPlaceholderPassword) + "@");
    }
  } else {
    refuse();
    // Read the rest as far as it goes, so a refused mirror still leaves parts behind.
    size_t slashes = w.find("//");
    if (slashes != npos) hostStart = slashes + 2;
  }

  // The authority runs from hostStart to the first "/" after it; without that "/" the address
  // has no host, folder or file.
  size_t slash = hostStart == npos ? npos : w.find('/', hostStart);
  if (slash != npos) {
    size_t at = w.rfind('@', slash);
    size_t from = (at != npos && at >= hostStart) ? at + 1 : hostStart;
    // A bracketed IPv6 literal holds colons of its own: the port's comes after its "]".
    size_t hostEnd = from;
    if (from < slash && w[from] == '[') {
      const size_t close = w.find(']', from);
      if (close != npos && close < slash) hostEnd = close;
    }
    size_t colon = w.find(':', hostEnd);
    if (colon < slash) {
      std::string_view candidate = std::string_view(w).substr(colon + 1, slash - colon - 1);
      // A longer run after ":" is not taken for a port: it stays part of the host name.
      if (candidate.size() <= 6) {
        if (!candidate.empty()) {
          port = std::string(candidate);
          w.erase(colon, slash - colon);
          slash = colon;
        } else if (port.empty()) {
          port = kFtp.defaultPort;
        }
      }
    }
  }
  r.parts.port = port;

  std::string_view host =
      slash == npos ? std::string_view() : std::string_view(w).substr(hostStart, slash - hostStart);
  // The host follows the last "@", so a user name or password may itself hold "@"; the password
  // runs from the first ":" of the user information, so it may hold ":".
  size_t at = host.rfind('@');
  std::string_view userInfo = at == npos ? std::string_view() : host.substr(0, at);
  size_t userEnd = userInfo.find(':');
  std::string_view user = userInfo.substr(0, userEnd);
  std::string_view password = userEnd == npos ? std::string_view() : userInfo.substr(userEnd + 1);

  if (context.keepFilledCredentials && !context.user.empty())
    r.parts.user = context.user;
  else
    r.parts.user = user.empty() ? kAnonymousUser : user;
  if (context.keepFilledCredentials && !context.password.empty())
    r.parts.password = context.password;
  else
    r.parts.password = password.empty() ? kPlaceholderPassword : password;

  if (r.isLink && context.linkAccount) {
    r.parts.user = context.linkAccount->user;
    if (r.linkHadMarker) r.parts.user += kLinkMarkerUserSuffix;
    r.parts.password = context.linkAccount->password;
  }

  if (at != npos) {
    r.parts.server = host.substr(at + 1);
  } else {
    size_t colon = host.find(':');
    r.parts.server = colon == npos ? host : host.substr(colon + 1);
  }
  if (r.parts.server.size() > 2 && r.parts.server.front() == '[' && r.parts.server.back() == ']')
    r.parts.server = r.parts.server.substr(1, r.parts.server.size() - 2);
  if (r.parts.server.empty()) refuse();

  if (slash != npos) {
    size_t last = w.rfind('/');
    r.parts.path = w.substr(slash, last - slash + 1);
    r.parts.fileName = w.substr(last + 1);
  }
  if (r.parts.path.empty()) refuse();
  if (r.parts.fileName.empty()) refuse();
  // Credentials from the context (a link's account, the edit dialog's fields) are tested too.
  if (AddressHoldsLineBreak(address) || !PartHoldingLineBreak(r.parts, r.scheme).empty())
    r.problem = AddressProblem::kLineBreak;
  return r;
}

bool AddressHoldsLineBreak(std::string_view address) {
  if (HoldsLineBreak(address)) return true;
  std::string content;
  if (IsEncipheredLink(address)) {
    content = ReadLinkAddress(address);
    if (HoldsLineBreak(content)) return true;
    address = content;
  }
  return StartsWithNoCase(TrimBlanks(address), kFtp.prefix) && HoldsEncodedLineBreak(address);
}

std::string_view PartHoldingLineBreak(const AddressParts& parts, AddressScheme scheme) {
  const std::pair<std::string_view, const std::string*> named[] = {
      {"server", &parts.server},     {"port", &parts.port}, {"user name", &parts.user},
      {"password", &parts.password}, {"path", &parts.path}, {"file name", &parts.fileName}};
  for (const auto& [name, part] : named) {
    if (HoldsLineBreak(*part)) return name;
    if (scheme == AddressScheme::kFtp && HoldsEncodedLineBreak(*part)) return name;
  }
  return {};
}

std::string TidyTypedAddress(std::string_view text, bool dropTrailingSlash) {
  std::string_view t = TrimBlanks(text);
  if (dropTrailingSlash && !t.empty() && t.back() == '/') t.remove_suffix(1);
  return std::string(t);
}

std::string AddressKeyName(AddressKey key, int k, bool redirect) {
  std::string_view base;
  switch (key) {
    case AddressKey::kUrl:
      base = redirect ? jobkey::kRedirectUrl : jobkey::kUrl;
      break;
    case AddressKey::kServer:
      base = jobkey::kServer;
      break;
    case AddressKey::kPort:
      base = jobkey::kPort;
      break;
    case AddressKey::kUser:
      base = jobkey::kUser;
      break;
    case AddressKey::kPassword:
      base = jobkey::kPassword;
      break;
    case AddressKey::kPath:
      base = jobkey::kServerPath;
      break;
    case AddressKey::kFileName:
      base = jobkey::kServerFileName;
      break;
  }
  std::string name(redirect && key != AddressKey::kUrl ? jobkey::kRedirectPrefix : "");
  name += base;
  return ConnKey(name, k);
}

std::vector<JobEntry> AddressPartEntries(int k, const AddressParts& parts, bool redirect) {
  return {
      {AddressKeyName(AddressKey::kServer, k, redirect), parts.server},
      {AddressKeyName(AddressKey::kPort, k, redirect), parts.port},
      {AddressKeyName(AddressKey::kUser, k, redirect), parts.user},
      {AddressKeyName(AddressKey::kPassword, k, redirect), parts.password},
      {AddressKeyName(AddressKey::kPath, k, redirect), parts.path},
      {AddressKeyName(AddressKey::kFileName, k, redirect), parts.fileName},
  };
}

std::vector<JobEntry> ConnectionAddressEntries(int k, std::string_view url,
                                               const AddressParts& parts, bool redirect) {
  std::vector<JobEntry> entries{{AddressKeyName(AddressKey::kUrl, k, redirect), std::string(url)}};
  for (JobEntry& e : AddressPartEntries(k, parts, redirect)) entries.push_back(std::move(e));
  return entries;
}

}  // namespace halvoreen
