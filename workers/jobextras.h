#pragma once
// A job's own request additions over HTTP: its header lines, sent on every request of every
// connection, and its cookies, handed to libcurl's cookie engine so that each goes only to the
// host, path and scheme it belongs to (never after a redirect to another host).

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

namespace halvoreen {

// The lines of a stored multi-line value ("Headers", "Cookies"), empty ones dropped.
std::vector<std::string> StoredLines(std::string_view value);

// A new list of base's lines followed by the job's lines, where a job line replaces a base line
// of the same header name. nullptr when lines is empty or memory ran out (the caller then sends
// base). The caller frees it with curl_slist_free_all.
curl_slist* WithJobHeaders(const curl_slist* base, const std::vector<std::string>& lines);

// Each line is a cookie in the Netscape cookie-file form (domain, subdomains, path, secure,
// expiry, name, value, separated by tabs).
void GiveCookies(CURL* handle, const std::vector<std::string>& lines);

// Cookies for the host of address as -b "name=value; name2=value2" gives them: for that host
// only (no subdomains), every path, secure on https, ending with the session.
std::vector<std::string> CookieLinesForHost(std::string_view address, std::string_view pairs);

// The cookie lines of a cookie file's text in the Netscape form (comments and blank lines
// dropped; "#HttpOnly_" lines kept). Lines that do not have seven fields are left out.
std::vector<std::string> CookieFileLines(std::string_view text);

}  // namespace halvoreen
