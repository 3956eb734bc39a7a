// The version of a remote file: which mark a reply names, what goes into If-Range, and what a
// reply tells about the kept version.
#include "workers/remoteversion.h"

#include <gtest/gtest.h>

#include "workers/curlconnection.h"

namespace halvoreen {
namespace {

// Only the status, ETag and Last-Modified are set; every other field keeps HttpReply's defaults.
HttpReply Reply(long status, std::string etag, std::string lastModified) {
  HttpReply r;
  r.status = status;
  r.etag = std::move(etag);
  r.lastModified = std::move(lastModified);
  return r;
}

// The two dates differ by one second, which is enough for a later date to count as a change.
constexpr const char* kDate = "Tue, 15 Nov 1994 12:45:26 GMT";
constexpr const char* kLaterDate = "Tue, 15 Nov 1994 12:45:27 GMT";

TEST(RemoteVersion, AStrongETagComesBeforeTheDateAndAWeakOneIsNone) {
  EXPECT_EQ(HttpVersionOf(Reply(206, "\"v1\"", kDate)), "\"v1\"");
  // A weak tag is passed over in favour of the date, and with no date there is no version at all.
  EXPECT_EQ(HttpVersionOf(Reply(206, "W/\"v1\"", kDate)), kDate);
  EXPECT_EQ(HttpVersionOf(Reply(206, "W/\"v1\"", "")), "");
  // Not a quoted tag, not a date, or text that must not reach a header: no version.
  EXPECT_EQ(HttpVersionOf(Reply(206, "v1", "yesterday")), "");
  // A control character inside the quotes is enough to refuse the tag.
  EXPECT_EQ(HttpVersionOf(Reply(206, "\"a\x1b]0;x\"", "")), "");
  EXPECT_EQ(HttpVersionOf(Reply(206, "\"" + std::string(600, 'a') + "\"", "")), "");
  // If-Range carries HTTP versions only.
  EXPECT_EQ(IfRangeValue("\"v1\""), "\"v1\"");
  EXPECT_EQ(IfRangeValue(kDate), kDate);
  EXPECT_EQ(IfRangeValue("MDTM 20240102030405"), "");
  EXPECT_EQ(IfRangeValue("garbage"), "");
}

TEST(RemoteVersion, FtpModificationTimes) {
  // The version is "MDTM " plus the digits. The cases accept exactly fourteen digits, optionally
  // followed by a dot and more digits.
  EXPECT_EQ(FtpVersionOf(213, "213 20240102030405"), "MDTM 20240102030405");
  EXPECT_EQ(FtpVersionOf(213, "213 20240102030405.123"), "MDTM 20240102030405.123");
  // These fail: thirteen digits, a dot with nothing after it, a letter among the digits, and no
  // digits at all.
  for (const char* line :
       {"213 2024010203040", "213 20240102030405.", "213 2024010203040x", "213 "})
    EXPECT_EQ(FtpVersionOf(213, line), "") << line;
  // A reply code other than 213 yields nothing, even with valid digits.
  EXPECT_EQ(FtpVersionOf(500, "500 20240102030405"), "");
  EXPECT_EQ(CheckFtpVersion("MDTM 20240102030405", "MDTM 20240102030405"), VersionCheck::kSame);
  EXPECT_EQ(CheckFtpVersion("MDTM 20240102030405", "MDTM 20240102030406"), VersionCheck::kChanged);
  // An empty version on either side, or an HTTP-style kept version, can only be kUnknown.
  EXPECT_EQ(CheckFtpVersion("MDTM 20240102030405", ""), VersionCheck::kUnknown);
  EXPECT_EQ(CheckFtpVersion("\"v1\"", "MDTM 20240102030405"), VersionCheck::kUnknown);
}

TEST(RemoteVersion, WhatAReplyTellsAboutTheKeptVersion) {
  struct Case {
    const char* what;
    std::string kept;
    HttpReply reply;
    bool ifRangeSent;
    VersionCheck expected;
  };
  // A 200 to an If-Range request counts as a change unless it names the same tag. Without
  // If-Range, a 200 needs a different tag to count as a change. Dates compare by value across
  // formats. Any status that is not a success, or a kept FTP version, gives kUnknown.
  const Case cases[] = {
      {"same tag", "\"v1\"", Reply(206, "\"v1\"", kLaterDate), true, VersionCheck::kSame},
      {"other tag on a 206", "\"v1\"", Reply(206, "\"v2\"", kDate), true, VersionCheck::kChanged},
      {"weak form of the tag", "\"v1\"", Reply(206, "W/\"v1\"", ""), true, VersionCheck::kChanged},
      {"206 naming nothing", "\"v1\"", Reply(206, "", ""), true, VersionCheck::kUnknown},
      {"200 to If-Range", "\"v1\"", Reply(200, "", ""), true, VersionCheck::kChanged},
      {"200 to If-Range, another tag", "\"v1\"", Reply(200, "\"v2\"", ""), true,
       VersionCheck::kChanged},
      {"server without ranges, same tag", "\"v1\"", Reply(200, "\"v1\"", ""), true,
       VersionCheck::kSame},
      {"200 without Range, another tag", "\"v1\"", Reply(200, "\"v2\"", ""), false,
       VersionCheck::kChanged},
      {"200 without Range naming nothing", "\"v1\"", Reply(200, "", ""), false,
       VersionCheck::kUnknown},
      {"same date in another form", kDate, Reply(206, "", "Tuesday, 15-Nov-94 12:45:26 GMT"), true,
       VersionCheck::kSame},
      {"later date", kDate, Reply(206, "\"v1\"", kLaterDate), true, VersionCheck::kChanged},
      {"date kept, 200 to If-Range", kDate, Reply(200, "", ""), true, VersionCheck::kChanged},
      {"not a success", "\"v1\"", Reply(416, "\"v2\"", ""), true, VersionCheck::kUnknown},
      {"kept FTP version", "MDTM 20240102030405", Reply(206, "\"v2\"", kDate), false,
       VersionCheck::kUnknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckHttpVersion(c.kept, c.reply, c.ifRangeSent), c.expected) << c.what;
}

}  // namespace
}  // namespace halvoreen
