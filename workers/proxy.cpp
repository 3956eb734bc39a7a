/*
 * Turns a stored ProxyList value into a ProxyEntry, picks the entry a connection of a job uses,
 * and builds the log text that names the connection type. ChooseProxy reads the proxy name from
 * the job record, then ParseProxyEntry splits that name's setting. The two text builders only read
 * the entry, and a type that matches none of their branches yields the bare prefix.
 */
#include "workers/proxy.h"

#include "store/address.h"
#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/numbers.h"
#include "store/settings.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

// The text between the first a and the first b (empty when either is missing or out of order).
std::string Between(std::string_view v, char a, char b) {
  // Both characters are searched from the start, so only the first pair is found; e.g.
  // "h:21@HTTP(u^p)[1]" with '@' and '(' gives "HTTP".
  size_t i = v.find(a), j = v.find(b);
  if (i == std::string_view::npos || j == std::string_view::npos || j <= i) return {};
  return std::string(v.substr(i + 1, j - i - 1));
}

std::string Prefix() { return T("Connection") + " " + T("Type"); }

std::string ProxyText(const ProxyEntry& p) {
  return FormatMessage(T("Connect to proxy (%s:%d) ..."), p.address, p.port);
}

}  // namespace

ProxyEntry ParseProxyEntry(std::string_view value) {
  ProxyEntry e;
  // "host:port@type(user^password)[flags]"; the host may be a bracketed IPv6 literal.
  const HostPort hp = SplitHostPort(value.substr(0, value.find('@')));
  e.address = hp.host;
  e.port = IntOr(hp.port, 0);
  e.type = Between(value, '@', '(');
  e.user = Between(value, '(', '^');
  e.password = Between(value, '^', ')');
  // The first "]" after the host (a bracketed IPv6 literal has one of its own).
  const size_t hostEnd = !value.empty() && value[0] == '[' ? value.find(']') + 1 : 0;
  // The flag is the last character before that "]": "...(u^p)[10]" gives '0'. With no "]" it stays
  // '1', as it also does for a leading "[" without any "]", where npos + 1 wraps hostEnd to 0.
  size_t close = hostEnd == 0 ? value.find(']') : value.find(']', hostEnd);
  e.pasv = (close != std::string_view::npos && close > 0) ? value[close - 1] : '1';
  return e;
}

ProxyEntry DirectConnectionEntry() {
  ProxyEntry e;
  e.port = 21;
  e.type = std::string(kDirectConnection);
  e.pasv = '1';
  return e;
}

ProxyEntry ChooseProxy(const JobStore& store, const std::string& settingsFile,
                       const std::string& jobKey, int k, std::string_view address) {
  // Only the first character decides, so any address starting with f or F is treated as FTP.
  const bool ftp = !address.empty() && (address[0] == 'f' || address[0] == 'F');
  const std::string name =
      JobRecordView(store, jobKey)
          .Text(ConnKey(ftp ? jobkey::kProxyFtp : jobkey::kProxyHttp, k), kDirectConnection);
  // A name missing from ProxyList reads as "", which parses to an entry with an empty type, so the
  // text builders log just the prefix for it.
  if (name == kDirectConnection) return DirectConnectionEntry();
  return ParseProxyEntry(ReadSetting(settingsFile, "ProxyList", name, ""));
}

// An exact match: HttpConnectionTypeText accepts any type starting with "HTTP", but longer HTTP
// type names return false here.
bool FtpGoesThroughHttpWorker(const ProxyEntry& proxy) { return proxy.type == "HTTP"; }

std::string HttpConnectionTypeText(const ProxyEntry& p) {
  std::string text = Prefix();
  if (p.type == kDirectConnection)
    text += ": " + T("Direct Connection");
  else if (p.type.rfind("HTTP", 0) == 0)
    text += ": HTTP Proxy " + ProxyText(p);
  else if (p.type == "SOCKS4" || p.type == "SOCKS4A" || p.type == "SOCKS5")
    text += ": " + p.type + " Proxy " + ProxyText(p);
  return text;
}

std::string FtpConnectionTypeText(const ProxyEntry& p) {
  std::string text = Prefix();
  // The three FTP proxy kinds differ only in the login style quoted in the text; an HTTP type
  // matches no branch here and yields only the prefix.
  if (p.type == kDirectConnection) {
    text += ": " + T("Direct Connection");
  } else if (p.type == "FTP") {
    text += ": FTP Proxy " +
            FormatMessage(T("Connect to [USER ftp-user@ftp-host:ftp-port] proxy (%s:%d) ..."),
                          p.address, p.port);
  } else if (p.type == "FTP <SITE>") {
    text +=
        ": FTP Proxy " + FormatMessage(T("Connect to [SITE ftp-host:ftp-port] proxy (%s:%d) ..."),
                                       p.address, p.port);
  } else if (p.type == "FTP <OPEN>") {
    text +=
        ": FTP Proxy " + FormatMessage(T("Connect to [OPEN ftp-host:ftp-port] proxy (%s:%d) ..."),
                                       p.address, p.port);
  } else if (p.type == "SOCKS4" || p.type == "SOCKS4A" || p.type == "SOCKS5") {
    text += ": " + p.type + " Proxy " + ProxyText(p);
  }
  return text;
}

}  // namespace halvoreen
