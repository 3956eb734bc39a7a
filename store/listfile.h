#pragma once
// Address lists in plain text files, one address per line: import keeps the lines that begin,
// in any case, with http://, https:// or ftp:// (a line with leading blanks or an enciphered
// link is not an address here); export writes each address followed by CR LF.

#include <string>
#include <string_view>
#include <vector>

namespace halvoreen {

// The importable lines of text, unchanged, in file order. Any line end is accepted.
std::vector<std::string> ImportableAddresses(std::string_view text);
// Each address followed by CR LF.
std::string AddressListText(const std::vector<std::string>& addresses);

struct AddressListRead {
  bool ok = false;
  std::string error;  // the system's text when the file cannot be read
  std::vector<std::string> addresses;
};
AddressListRead ReadAddressList(const std::string& path);
// Replaces path atomically. Empty on success, else the system's text of the failure.
std::string WriteAddressList(const std::string& path, const std::vector<std::string>& addresses);

}  // namespace halvoreen
