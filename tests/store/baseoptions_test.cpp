// The preferences' stored form: the keys in their order, a file with other content kept, and the
// number boxes' rule.
#include "store/baseoptions.h"

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using test::ReadFile;
using test::WriteFile;

// Fills every field with a distinct value so each stored form can be told apart. DownloadDir has
// no trailing slash and LimitWindowTo ends in a newline, which shows the writer adding the slash
// and dropping the line break.
Settings Sample() {
  Settings s;
  s.DownloadDir = "/srv/dl";
  s.MaxSplit = 10;
  s.Priority = 3;
  s.Timeout = 600;
  s.MaxJobs = 2;
  s.Delay = 7;
  s.Buffer = 16384;
  s.LogoLinesMax = 1000;
  s.AutoSaveJob = 16;
  s.HttpReferer = "http://ref.example/";
  s.HttpUserAgent = "Agent/1";
  s.Bandwidth = 9999;
  s.Samplingevery = 3;
  s.ScheduleDownload = true;
  s.ScheduleDownloadTime = "9:30";
  s.ScheduleHangUp = false;
  s.ScheduleHangUpTime = ":";
  s.atonce = "0";
  s.RetryFor = 90;
  s.MaxSpeed = 512;
  s.LimitWindow = true;
  s.LimitWindowSpeed = 64;
  s.LimitWindowFrom = "22:00";
  s.LimitWindowTo = "6:00\n";
  return s;
}

// The stored forms follow fixed rules: booleans become "1" or "0", DownloadDir gains one trailing
// slash, and the newline in LimitWindowTo is removed. Texts such as ":" and "0" are kept as they
// are.
TEST(BaseOptionsTest, KeysInOrderWithTheirStoredForms) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"DownloadDir", "/srv/dl/"},
      {"MaxSplit", "10"},
      {"Priority", "3"},
      {"Timeout", "600"},
      {"MaxJobs", "2"},
      {"Delay", "7"},
      {"Buffer", "16384"},
      {"LogoLinesMax", "1000"},
      {"AutoSaveJob", "16"},
      {"HttpReferer", "http://ref.example/"},
      {"HttpUserAgent", "Agent/1"},
      {"Bandwidth", "9999"},
      {"Samplingevery", "3"},
      {"ScheduleDownload", "1"},
      {"ScheduleDownloadTime", "9:30"},
      {"ScheduleHangUp", "0"},
      {"ScheduleHangUpTime", ":"},
      {"atonce", "0"},
      {"RetryFor", "90"},
      {"MaxSpeed", "512"},
      {"LimitWindow", "1"},
      {"LimitWindowSpeed", "64"},
      {"LimitWindowFrom", "22:00"},
      {"LimitWindowTo", "6:00"},
  };
  EXPECT_EQ(BaseOptionWrites(Sample()), expected);
}

// A DownloadDir that already ends in a slash gets no second one. CR and LF are removed, so the
// injected "[ProxyList]" stays inside the referer value and cannot start a section of its own. Tab
// and DEL are removed as well.
TEST(BaseOptionsTest, TextsLoseWhatWouldBreakTheirLine) {
  Settings s = Sample();
  s.DownloadDir = "/srv/dl/";
  s.HttpReferer = "http://r/\r\n[ProxyList]\r\nEvil=h:1@HTTP(^)[11]";
  s.HttpUserAgent = "A\tB\x7f";
  const auto writes = BaseOptionWrites(s);
  // Indexes 0, 9 and 10 are DownloadDir, HttpReferer and HttpUserAgent in the key order checked
  // above.
  EXPECT_EQ(writes[0].second, "/srv/dl/");
  EXPECT_EQ(writes[9].second, "http://r/[ProxyList]Evil=h:1@HTTP(^)[11]");
  EXPECT_EQ(writes[10].second, "AB");
}

// The file holds a comment, keys this writer does not know, a blank line and another section, all
// with LF endings.
TEST(BaseOptionsTest, WritesKeepOtherLinesAndAppendNewKeysInOrder) {
  test::Sandbox sandbox;
  const std::string ini = sandbox.path("Halvoreen.ini");
  WriteFile(ini,
            "; settings\n[BaseOption]\nlanguage=German\nTimeout=60\nDir0=/a\n\n"
            "[ProxyList]\nA=a:1@HTTP(^)[11]\n");
  ASSERT_TRUE(WriteBaseOptions(ini, Sample()));
  const std::string text = ReadFile(ini);
  // The 48 characters run up to "Timeout=": 11 + 13 + 16 + 8.
  EXPECT_EQ(text.substr(0, 48), "; settings\n[BaseOption]\nlanguage=German\nTimeout=");
  // Timeout is replaced where it stands and Dir0 stays after it. The new keys are appended with
  // CRLF after the section's last line and before the blank line that ends it.
  EXPECT_NE(text.find("Timeout=600\nDir0=/a\nDownloadDir=/srv/dl/\r\nMaxSplit=10\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("ScheduleHangUpTime=:\r\natonce=0\r\nRetryFor=90\r\nMaxSpeed=512\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("LimitWindowTo=6:00\r\n\n[ProxyList]\nA=a:1@HTTP(^)[11]\n"),
            std::string::npos);
  // HttpProxyDefault is never written, so it reads back as "Direct Connection".
  const Settings loaded = LoadSettings(ini, 1024);
  EXPECT_EQ(loaded.MaxJobs, 2);
  EXPECT_EQ(loaded.Samplingevery, 3);
  EXPECT_EQ(loaded.ScheduleDownloadTime, "9:30");
  EXPECT_EQ(loaded.HttpProxyDefault, "Direct Connection");
}

TEST(BaseOptionsTest, NumberBoxRule) {
  struct Case {
    const char* text;
    int min, max, value;
  } cases[] = {
      {"700", 10, 600, 600}, {"5", 10, 600, 10}, {"60", 10, 600, 60},
      {"", 10, 600, 10},     {"abc", 1, 5, 1},   {"8", 1, 5, 5},
      {"-3", 1, 5, 1},       {" 7 ", 1, 10, 7},  {"99999999999", 1, 9999, 9999},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberBoxValue(c.text, c.min, c.max), c.value) << c.text;
}

}  // namespace
}  // namespace halvoreen
