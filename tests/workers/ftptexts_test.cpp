// What the FTP worker reads from the dialogue (size in a transfer-start reply, file date of a
// listing) and how it plans the login for each proxy kind.

#include "workers/ftptexts.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <ctime>

#include "workers/ftpthread.h"
#include "workers/proxy.h"

namespace halvoreen {
namespace {

// Only the first "(" is read, so "a (b).zip" gives 0, as do replies without a count or with "(" at
// their end.
TEST(ReplySize, ReadsTheNumberInParentheses) {
  struct Case {
    const char* reply;
    int64_t size;
  } cases[] = {
      {"150 Opening data connection for a.zip (123456 bytes)", 123456},
      {"150 Opening BINARY mode data connection for a.zip (5000 bytes).\r\n", 5000},
      {"125 Opening data connection for x (12 bytes)\r\n226 Transfer complete.\r\n", 12},
      {"150 Opening BINARY mode data connection for a (b).zip (77 bytes)", 0},  // first "(" wins
      {"150 Here comes the directory listing.", 0},
      {"150 Opening data connection (unknown size)", 0},
      {"150 Opening (", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplySize(c.reply), c.size) << c.reply;
}

// Year and month are shifted to tm's origins (1900 and 0), and tm_isdst -1 lets mktime decide
// daylight saving.
std::time_t LocalTime(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(ListingFileDate, TakesTheFirstEntryInUnixAndDosForms) {
  // "Now" is noon on 2024-06-15, so "Dec 24" without a year falls after it and is put in 2023,
  // while Feb 29 is valid in 2024.
  const std::time_t now = LocalTime(2024, 6, 15, 12, 0);
  struct Case {
    const char* listing;
    const char* date;  // nullptr: no date
  } cases[] = {
      {"-rw-r--r--    1 ftp      ftp        123456 Mar 05 14:07 a.zip\r\n", "2024-03-05 14:07:00"},
      {"-rw-r--r-- 1 owner group 5 Jan  5  2019 a.zip\r\n", "2019-01-05"},
      // Without a year, a date after today lies in the previous year.
      {"-rw-r--r-- 1 owner group 5 Dec 24 08:30 a.zip\r\n", "2023-12-24 08:30:00"},
      {"total 8\r\n-rw-r--r-- 1 o g 5 Feb 29 23:59 a.zip\r\n", "2024-02-29 23:59:00"},
      {"-rw-r--r-- 1 o g 5 Mar 05 14:07 a.zip\r\n-rw-r--r-- 1 o g 5 Apr 01 10:00 b.zip\r\n",
       "2024-03-05 14:07:00"},
      {"03-05-24  02:07PM               123456 a.zip\r\n", "2024-03-05 14:07:00"},
      {"12-31-99  12:15AM       <DIR>          old\r\n", "1999-12-31 00:15:00"},
      {"", nullptr},
      {"total 0\r\n", nullptr},
      {"550 No such file\r\n", nullptr},
      {"-rw-r--r-- 1 o g 5 Foo 05 14:07 a.zip\r\n", nullptr},
  };
  // Only the first entry counts; a listing line with a year gives a date alone, DOS years 24 and
  // 99 become 2024 and 1999, 12:15AM becomes 00:15, and an unknown month gives no date.
  for (const Case& c : cases) {
    auto date = ListingFileDate(c.listing, now);
    if (c.date == nullptr) {
      // value_or("") only supplies text for the failure message.
      EXPECT_FALSE(date.has_value()) << c.listing << " gave " << date.value_or("");
    } else {
      EXPECT_EQ(date.value_or("none"), c.date) << c.listing;
    }
  }
}

TEST(FtpCommandPath, IsTheAddressPathWithoutItsLeadingSlash) {
  // Only one leading slash is removed, and percent escapes stay as they are.
  EXPECT_EQ(FtpCommandPath("/a.zip"), "a.zip");
  EXPECT_EQ(FtpCommandPath("/pub/dir/a%20b.zip"), "pub/dir/a%20b.zip");
  EXPECT_EQ(FtpCommandPath("a.zip"), "a.zip");
}

// The host, the port and "pasv" or "active" come first, then each step: a login as a USER/PASS
// pair, any other step as its raw text.
std::string Describe(const FtpLoginPlan& plan) {
  std::string out =
      plan.host + ":" + std::to_string(plan.port) + (plan.passive ? " pasv" : " active");
  for (const auto& step : plan.steps) {
    if (step.kind == FtpLoginPlan::Step::kLogin)
      out += " | USER " + step.first + " PASS " + step.second;
    else
      out += " | " + step.first;
  }
  return out;
}

// The last flag digit chooses passive (1) or active (0); FTP proxies put their own login first
// when an account is given, and SOCKS and HTTP CONNECT entries leave the plan aimed at the server
// itself.
TEST(FtpLoginPlan, NamesTheServerInTheFormOfEachProxyMode) {
  struct Case {
    const char* entry;  // empty: Direct Connection
    const char* plan;
  } cases[] = {
      {"", "files.example:2121 pasv | USER joe PASS pw"},
      {"10.0.0.9:21@FTP(^)[01]", "10.0.0.9:21 pasv | USER joe@files.example:2121 PASS pw"},
      {"10.0.0.9:21@FTP(px^ppw)[01]",
       "10.0.0.9:21 pasv | USER px PASS ppw | USER joe@files.example:2121 PASS pw"},
      {"10.0.0.9:2100@FTP <SITE>(^)[00]",
       "10.0.0.9:2100 active | SITE files.example:2121 | USER joe PASS pw"},
      {"10.0.0.9:2100@FTP <SITE>(px^ppw)[01]",
       "10.0.0.9:2100 pasv | USER px PASS ppw | SITE files.example:2121 | USER joe PASS pw"},
      {"10.0.0.9:2100@FTP <OPEN>(^)[01]",
       "10.0.0.9:2100 pasv | OPEN files.example:2121 | USER joe PASS pw"},
      {"10.0.0.9:2100@FTP <OPEN>( ^x)[01]",  // a blank user name is no proxy account
       "10.0.0.9:2100 pasv | OPEN files.example:2121 | USER joe PASS pw"},
      {"10.0.0.9:1080@SOCKS5(^)[00]", "files.example:2121 active | USER joe PASS pw"},
      {"10.0.0.9:3128@HTTP <CONNECT>(^)[01]", "files.example:2121 pasv | USER joe PASS pw"},
  };
  for (const Case& c : cases) {
    // An empty entry stands for a direct connection.
    const ProxyEntry entry = *c.entry ? ParseProxyEntry(c.entry) : DirectConnectionEntry();
    EXPECT_EQ(Describe(MakeFtpLoginPlan(entry, "files.example", 2121, "joe", "pw")), c.plan)
        << c.entry;
  }
}

TEST(FtpLoginPlan, SocksKindsGoThroughLibcurlsSocksWithTheirAccount) {
  struct Case {
    const char* entry;
    long type;
    const char* user;
  } cases[] = {
      {"127.0.0.1:1080@SOCKS4(^)[01]", CURLPROXY_SOCKS4, ""},
      {"127.0.0.1:1080@SOCKS4A(^)[01]", CURLPROXY_SOCKS4A, ""},
      {"127.0.0.1:1080@SOCKS5(u^p)[01]", CURLPROXY_SOCKS5, "u"},
  };
  for (const Case& c : cases) {
    // Each SOCKS kind must map to libcurl's matching proxy type, with the entry's host, port and
    // user.
    const FtpLoginPlan plan =
        MakeFtpLoginPlan(ParseProxyEntry(c.entry), "h", 21, "anonymous", "x@y");
    EXPECT_EQ(plan.socks.type, c.type) << c.entry;
    EXPECT_EQ(plan.socks.host, "127.0.0.1");
    EXPECT_EQ(plan.socks.port, 1080);
    EXPECT_EQ(plan.socks.user, c.user);
  }
  const FtpLoginPlan direct =
      MakeFtpLoginPlan(DirectConnectionEntry(), "h", 21, "anonymous", "x@y");
  // A type of -1 means the direct plan has no SOCKS proxy.
  EXPECT_EQ(direct.socks.type, -1);
}

}  // namespace
}  // namespace halvoreen
