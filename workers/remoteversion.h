#pragma once
// The version of a job's remote file: the first reply's strong ETag, else its Last-Modified date
// (over FTP the MDTM time). The job keeps it; later range requests carry it in If-Range, and a
// reply that shows another version halts the job instead of mixing two versions in one file.

#include <string>
#include <string_view>

namespace halvoreen {

struct HttpReply;

// The version an HTTP reply names: its strong ETag, else its Last-Modified; empty when it names
// neither (a weak ETag is no version to resume on) or the value could not go into a header.
std::string HttpVersionOf(const HttpReply& reply);
// The version an MDTM reply names ("MDTM " and the time of "213 YYYYMMDDHHMMSS[.fff]"); empty
// for any other reply.
std::string FtpVersionOf(int code, std::string_view firstLine);

// The If-Range value of a kept version: the ETag or the date; empty for a kept value that is not
// an HTTP version (an FTP one, or text that cannot go into a header).
std::string IfRangeValue(std::string_view kept);

enum class VersionCheck {
  kSame,     // the reply is of the kept version
  kChanged,  // the reply is of another version
  kUnknown,  // the reply says nothing about the kept version
};

// What a reply tells about the kept version. ifRangeSent: the request carried Range and If-Range,
// so a 200 is the server's answer that its file is no longer that version (unless the reply
// names that very version: a server that ignores ranges).
VersionCheck CheckHttpVersion(std::string_view kept, const HttpReply& reply, bool ifRangeSent);
// An FTP version (FtpVersionOf) against the kept one.
VersionCheck CheckFtpVersion(std::string_view kept, std::string_view now);

}  // namespace halvoreen
