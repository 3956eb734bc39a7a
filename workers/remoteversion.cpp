#include "workers/remoteversion.h"

#include <curl/curl.h>

#include <algorithm>

#include "store/inidocument.h"
#include "workers/curlconnection.h"

namespace halvoreen {
namespace {

constexpr std::string_view kFtpPrefix = "MDTM ";
// Longer values are no version any server sends; they are not kept.
constexpr size_t kMaxVersionBytes = 512;

// Printable ASCII only: the value goes into a header and a line of the job file.
bool Printable(std::string_view text) {
  return !text.empty() && text.size() <= kMaxVersionBytes &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// A strong entity tag: a quoted string without quotes inside.
bool StrongETag(std::string_view tag) {
  return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' &&
         tag.substr(1, tag.size() - 2).find('"') == std::string_view::npos && Printable(tag);
}

// Seconds since the epoch of an HTTP date; -1 when it is none.
time_t DateOf(std::string_view text) {
  if (!Printable(text)) return -1;
  return curl_getdate(std::string(text).c_str(), nullptr);
}

bool FtpVersion(std::string_view text) { return text.starts_with(kFtpPrefix); }

}  // namespace

std::string HttpVersionOf(const HttpReply& reply) {
  if (StrongETag(reply.etag)) return reply.etag;
  if (DateOf(reply.lastModified) >= 0) return reply.lastModified;
  return {};
}

std::string FtpVersionOf(int code, std::string_view firstLine) {
  if (code != 213 || firstLine.size() < 4) return {};
  const std::string_view time = TrimBlanks(firstLine.substr(4));
  // YYYYMMDDHHMMSS, optionally with a fraction of a second.
  const size_t dot = time.find('.');
  const std::string_view whole = time.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view("0") : time.substr(dot + 1);
  const auto digits = [](std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.size() != 14 || !digits(whole) || !digits(fraction) || fraction.size() > 9) return {};
  return std::string(kFtpPrefix) + std::string(time);
}

std::string IfRangeValue(std::string_view kept) {
  if (FtpVersion(kept)) return {};
  if (StrongETag(kept) || DateOf(kept) >= 0) return std::string(kept);
  return {};
}

VersionCheck CheckHttpVersion(std::string_view kept, const HttpReply& reply, bool ifRangeSent) {
  if (reply.status != 200 && reply.status != 206) return VersionCheck::kUnknown;
  bool named = false, same = false;
  if (StrongETag(kept)) {
    named = !reply.etag.empty();
    same = reply.etag == kept;
  } else if (const time_t keptDate = DateOf(kept); keptDate >= 0) {
    named = !reply.lastModified.empty();
    same = DateOf(reply.lastModified) == keptDate;
  } else {
    return VersionCheck::kUnknown;
  }
  // The server answered a range of the kept version with the whole file: it has another one.
  if (reply.status == 200 && ifRangeSent)
    return same ? VersionCheck::kSame : VersionCheck::kChanged;
  if (!named) return VersionCheck::kUnknown;
  return same ? VersionCheck::kSame : VersionCheck::kChanged;
}

VersionCheck CheckFtpVersion(std::string_view kept, std::string_view now) {
  if (!FtpVersion(kept) || !FtpVersion(now)) return VersionCheck::kUnknown;
  return kept == now ? VersionCheck::kSame : VersionCheck::kChanged;
}

}  // namespace halvoreen
