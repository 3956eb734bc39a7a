/*
 * Turns a job's stored text into libcurl request additions. Split cuts text at a separator and
 * feeds every parser here; header lines are merged over a base curl_slist by case-insensitive
 * name, and cookie lines in Netscape form come either from name=value pairs for one address's host
 * or from a cookie file's text.
 */
#include "workers/jobextras.h"

#include <strings.h>

#include <algorithm>

#include "store/inidocument.h"

namespace halvoreen {
namespace {

std::string_view HeaderName(std::string_view line) {
  return TrimBlanks(line.substr(0, line.find(':')));
}

bool SameHeaderName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  // Using <= keeps a final empty part, so "a;" gives "a" and "", and empty text gives one empty
  // part.
  while (from <= text.size()) {
    const size_t end = std::min(text.find(separator, from), text.size());
    parts.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return parts;
}

}  // namespace

std::vector<std::string> StoredLines(std::string_view value) {
  std::vector<std::string> lines;
  for (std::string_view line : Split(value, '\n'))
    if (!TrimBlanks(line).empty()) lines.emplace_back(line);
  return lines;
}

curl_slist* WithJobHeaders(const curl_slist* base, const std::vector<std::string>& lines) {
  if (lines.empty()) return nullptr;
  curl_slist* list = nullptr;
  // On failure curl_slist_append returns NULL and leaves the old list, so the partial list is
  // freed here.
  auto append = [&](const char* line) {
    curl_slist* longer = curl_slist_append(list, line);
    if (!longer) {
      curl_slist_free_all(list);
      list = nullptr;
      return false;
    }
    list = longer;
    return true;
  };
  for (const curl_slist* l = base; l; l = l->next) {
    const bool replaced = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return SameHeaderName(HeaderName(line), HeaderName(l->data));
    });
    if (!replaced && !append(l->data)) return nullptr;
  }
  for (const std::string& line : lines)
    if (!append(line.c_str())) return nullptr;
  return list;
}

void GiveCookies(CURL* handle, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str());
}

std::vector<std::string> CookieLinesForHost(std::string_view address, std::string_view pairs) {
  const size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  const bool secure = strncasecmp(address.data(), "https", schemeEnd) == 0 && schemeEnd == 5;
  const size_t start = schemeEnd + 3;
  std::string_view authority =
      address.substr(start, std::min(address.find_first_of("/?#", start), address.size()) - start);
  // Any user info before the last '@' is stripped.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string host;
  // A bracketed IPv6 host keeps its brackets; without ']' npos+1 wraps to 0, so the host is empty
  // and no lines are made.
  if (!authority.empty() && authority[0] == '[')
    host = std::string(authority.substr(0, authority.find(']') + 1));
  else
    host = std::string(authority.substr(0, authority.find(':')));
  if (host.empty()) return {};
  std::vector<std::string> lines;
  for (std::string_view pair : Split(pairs, ';')) {
    pair = TrimBlanks(pair);
    const size_t eq = pair.find('=');
    if (pair.empty() || eq == std::string_view::npos || eq == 0) continue;
    lines.push_back(host + "\tFALSE\t/\t" + (secure ? "TRUE" : "FALSE") + "\t0\t" +
                    std::string(TrimBlanks(pair.substr(0, eq))) + "\t" +
                    std::string(TrimBlanks(pair.substr(eq + 1))));
  }
  return lines;
}

std::vector<std::string> CookieFileLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : Split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // "#HttpOnly_" lines are cookies, not comments.
    if (line[0] == '#' && !line.starts_with("#HttpOnly_")) continue;
    // Six tabs make the seven fields.
    if (std::count(line.begin(), line.end(), '\t') != 6) continue;
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace halvoreen
