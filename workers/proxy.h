#pragma once
// Proxy entries of the settings file's "ProxyList" as the workers read them, the choice of an
// entry per connection, and the connection-type text each worker logs.

#include <string>
#include <string_view>

namespace halvoreen {

class JobStore;

struct ProxyEntry {
  std::string address;
  int port = 0;
  std::string type;
  std::string user;
  std::string password;
  char pasv = '1';  // '0' means active FTP mode
};

// Reads a stored value address ":" port "@" type "(" user "^" password ")" "[" flags "]"
// positionally, every separator taken at its first occurrence.
ProxyEntry ParseProxyEntry(std::string_view value);
// The entry a connection uses: key ProxyFtp<k> for an address beginning with "f"/"F", else
// ProxyHttp<k>; "Direct Connection" (also when absent) gives the direct entry.
ProxyEntry ChooseProxy(const JobStore& store, const std::string& settingsFile,
                       const std::string& jobKey, int k, std::string_view address);
ProxyEntry DirectConnectionEntry();

// True when an ftp address with this proxy goes to the HTTP worker.
bool FtpGoesThroughHttpWorker(const ProxyEntry& proxy);

// T("Connection") + " " + T("Type") plus the text of the kind, as the HTTP worker or the FTP
// worker recognises it.
std::string HttpConnectionTypeText(const ProxyEntry& proxy);
std::string FtpConnectionTypeText(const ProxyEntry& proxy);

}  // namespace halvoreen
