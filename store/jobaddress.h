#pragma once
// The job-address grammar: splits an http://, https:// or ftp:// address (or a qvd:// link that
// hides one) into the parts a connection needs, and names the job-record keys that hold them.
// Pure: shared by the add, edit and batch dialogs, the redirect handler and halvoreen-get.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoreen {

// Filled in when an address carries no user information. The password must hold an "@" and no
// ":" or "/", so that it survives being put back into an address and split again.
inline constexpr std::string_view kAnonymousUser = "anonymous";
inline constexpr std::string_view kPlaceholderPassword = "halvoreen@example.com";
// Appended to a link account's user name when the link ended with the marker word.
inline constexpr std::string_view kLinkMarkerUserSuffix = "&quorvand";

enum class AddressScheme { kNone, kHttp, kHttps, kFtp };

// The problem a parse found. When several are found the last one wins, as a dialog's status does;
// a line break (see AddressHoldsLineBreak) is found last of all.
enum class AddressProblem { kNone, kDuplicateUrl, kBadTargetUrl, kLineBreak };
// "Duplicate URL" / "Bad target URL" / "Line break in the address" (untranslated; the empty text
// for kNone).
std::string_view AddressProblemText(AddressProblem problem);

// The six parts of one connection's address: the Authorization fields of the job dialogs and the
// values of Server<k>, Port<k>, username<k>, password<k>, serverpath<k>, serverfilename<k>.
struct AddressParts {
  std::string server;
  std::string port;  // decimal text as written in the address, or the remembered port
  std::string user;
  std::string password;
  std::string path;      // from the first "/" after the host to the last "/", both included
  std::string fileName;  // everything after the last "/", kept as written (no decoding)
};

// The account behind qvd:// links, used for a link's user name and password.
struct LinkAccount {
  std::string user;
  std::string password;
};

// What the parse depends on besides the address. Every caller states it; nothing is global.
struct AddressParseContext {
  // The port remembered from earlier: the dialog's port field (typed in "Advanced" mode or left
  // by the previous parse). An address without a port of its own keeps it; only when it is empty
  // does the scheme's default (80, 443, 21) apply. The redirect handler and halvoreen-get pass
  // it empty; the add dialog passes its field, so a mirror without a port inherits the main
  // address's port.
  std::string port;
  // The edit dialog's credential fields: with keepFilledCredentials, a non-empty user or
  // password here is kept instead of the address's.
  std::string user;
  std::string password;
  bool keepFilledCredentials = false;
  // Whether an address is already a job (the add dialog: a row's Target equals it exactly; the
  // redirect handler: a job's URL equals it). Unset means no duplicate test (edit dialog).
  std::function<bool(std::string_view)> isDuplicate;
  // qvd:// links are opened by the dialogs; the redirect handler refuses them.
  bool acceptLinks = true;
  // When set, a link's user name and password come from this account instead of the address.
  std::optional<LinkAccount> linkAccount;
};

struct ParsedAddress {
  AddressParts parts;  // always filled, also when the address is refused
  AddressScheme scheme = AddressScheme::kNone;
  AddressProblem problem = AddressProblem::kNone;
  bool isLink = false;         // a qvd:// link: one connection, retry delay of at least 61 s
  bool linkHadMarker = false;  // the link's content ended with the marker word
  std::string address;         // the address the parts come from: a link's content, else as given
  bool ok() const { return problem == AddressProblem::kNone; }
};

// Splits an address. The address is taken as given: a typed address is tidied first with
// TidyTypedAddress. The duplicate test compares the address as given (for a link, the link text).
// A refused address still fills every part from what could be read, and a dialog that keeps a
// status across parses sets it only when problem is not kNone.
ParsedAddress ParseJobAddress(std::string_view address, const AddressParseContext& context = {});

// An address no connection may use: a CR, LF or NUL anywhere in it (a qvd:// link: in its
// content), or, in an ftp:// address, one of them percent-encoded, since the FTP worker decodes
// the path before it sends it in a command.
bool AddressHoldsLineBreak(std::string_view address);
// The same test for parts of an address of the scheme: the first part that holds a line break
// ("server", "port", "user name", "password", "path", "file name"), or empty when none does.
std::string_view PartHoldingLineBreak(const AddressParts& parts, AddressScheme scheme);

// A typed address as the dialogs parse it: trimmed of blanks and, with dropTrailingSlash (the
// add and batch dialogs), without one final "/", so "http://h/dir/" names the file "dir".
std::string TidyTypedAddress(std::string_view text, bool dropTrailingSlash);

// Job-record keys of connection k (0 to 9). With redirect, the keys of an accepted redirect
// target instead: ReUrl<k>, ReServer<k>, RePort<k>, Reusername<k>, Repassword<k>,
// Reserverpath<k>, Reserverfilename<k>.
enum class AddressKey { kUrl, kServer, kPort, kUser, kPassword, kPath, kFileName };
std::string AddressKeyName(AddressKey key, int k, bool redirect = false);

struct JobEntry {
  std::string key;
  std::string value;
  bool operator==(const JobEntry&) const = default;
};
// Server<k> ... serverfilename<k> in the order the dialogs write them.
std::vector<JobEntry> AddressPartEntries(int k, const AddressParts& parts, bool redirect = false);
// URL<k> (or ReUrl<k>) = url, then the six parts.
std::vector<JobEntry> ConnectionAddressEntries(int k, std::string_view url,
                                               const AddressParts& parts, bool redirect = false);

}  // namespace halvoreen
