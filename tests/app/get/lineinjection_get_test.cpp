// halvoreen-get against line injection and hostile text: an address or header value with a line
// break is refused with the usage status before anything is sent (typed, hidden in a link,
// reached by a redirect, or stored in a job), and whatever a server or an archive names is
// printed with its control characters escaped.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/get/exitstatus.h"
#include "app/get/terminaltext.h"
#include "store/cipher.h"
#include "tests/app/get/get_fixture.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::string_literals;
namespace fs = std::filesystem;

std::string Link(const std::string& address) { return "qvd://" + EncipherValue(address, kLinkKey); }

// True when text holds a control character a terminal acts on (C0 but LF, DEL, UTF-8 C1).
bool HoldsTerminalControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

TEST_F(GetTest, AddressesWithLineBreaksAreRefusedAndNothingIsSent) {
  RecordingFtpPeer ftp(RandomBytes(5000, 1), "file.bin");
  const std::string injected = "DELE%20victim";
  const std::string addresses[] = {
      ftp.url("/file.bin%0d%0a" + injected),
      ftp.url("/file.bin%0A" + injected),
      ftp.url("/pub%0d%0a" + injected + "/file.bin"),
      ftp.url("/file.bin\r\nDELE victim"),
      ftp.url("/file.bin%00"),
      ftp.url("/file.bin", "anonymous%0d%0a" + injected + ":pw@"),
      ftp.url("/file.bin", "anonymous\r\nDELE victim:pw@"),
      ftp.url("/file.bin", "anonymous:pw%0d%0a" + injected + "@"),
      ftp.url("/file.bin", "anonymous:pw\nDELE victim@"),
      "ftp://127.0.0.1%0d%0a" + injected + ":" + std::to_string(ftp.port()) + "/file.bin",
      Link(ftp.url("/file.bin%0d%0a" + injected)),
      Link(ftp.url("/file.bin\r\nDELE victim")),
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(TerminalText(address));
    std::string out;
    EXPECT_EQ(Get({"-d", Dir(), address}, &out), kExitUsage) << out;
    EXPECT_NE(out.find("halvoreen-get: Line break in the address: "), std::string::npos) << out;
    EXPECT_NE(out.find("Usage: halvoreen-get"), std::string::npos);
    EXPECT_FALSE(HoldsTerminalControl(out)) << "the address is shown escaped";
    EXPECT_TRUE(ftp.lines().empty()) << ftp.lines().front();
  }
  if (fs::exists(JobFile())) {
    std::atomic<bool> stop{false};
    JobStore store(stop);
    ASSERT_TRUE(store.Load(JobFile()));
    EXPECT_TRUE(store.ListJobs().empty()) << "no job was made";
  }
  // The same server serves the address without the line break.
  std::string out;
  EXPECT_EQ(Get({"-d", Dir(), ftp.url("/pub/file.bin")}, &out), kExitDone) << out;
  EXPECT_TRUE(ftp.commands("DELE").empty());
}

// An http:// server redirects to an ftp:// address whose path holds an encoded line break.
TEST_F(GetTest, ARedirectToAnAddressWithALineBreakEndsWithItsReason) {
  RecordingFtpPeer ftp(RandomBytes(5000, 2), "file.bin");
  ScriptedHttpServer web(Always(Reply::Redirect(302, ftp.url("/file.bin%0d%0aDELE%20victim"))));
  std::string out;
  EXPECT_EQ(Get({"--delay", "0", "-d", Dir(), web.url("/r.bin")}, &out), kExitNotFound) << out;
  EXPECT_NE(out.find("Line break in the address"), std::string::npos) << out;
  EXPECT_NE(out.find("halvoreen-get: The redirect URL is invalid"), std::string::npos) << out;
  EXPECT_TRUE(ftp.lines().empty()) << ftp.lines().front();
}

TEST_F(GetTest, HeaderValuesWithLineBreaksAreNeverSent) {
  ScriptedHttpServer web(ServeFile(RandomBytes(5000, 3)));
  std::string out;
  for (const char* option : {"--user-agent", "--referer"}) {
    EXPECT_EQ(Get({option, "Agent/1\r\nX-Injected: yes", "-d", Dir(), web.url("/h.bin")}, &out),
              kExitUsage)
        << out;
    EXPECT_NE(out.find(std::string(option) + " holds a line break or NUL character"),
              std::string::npos)
        << out;
  }
  EXPECT_EQ(Get({"-d", Dir(), web.url("/a\r\nX-Injected: yes/h.bin")}, &out), kExitUsage) << out;
  EXPECT_EQ(web.request_count(), 0u);

  // A job that holds one in its record (written by hand or by an older version) is refused by
  // its connections: nothing is sent, and the reason names the value. The job is made by a run
  // that the server turns away.
  web.SetHandler(Always(Reply::Status(404)));
  ASSERT_EQ(Get({"--delay", "0", "-d", Dir(), web.url("/h.bin")}, &out), kExitNotFound) << out;
  {
    std::atomic<bool> stop{false};
    JobStore store(stop);
    ASSERT_TRUE(store.Load(JobFile()));
    store.WriteJobValue(store.ListJobs().at(0), "HttpUserAgent", "Agent/1\r\nX-Injected: yes");
    ASSERT_TRUE(store.Flush(JobFile()));
  }
  web.SetHandler(ServeFile(RandomBytes(5000, 3)));
  const size_t requests = web.request_count();
  EXPECT_EQ(Get({"-d", Dir(), web.url("/h.bin")}, &out), kExitUsage) << out;
  EXPECT_NE(out.find("halvoreen-get: A line break or NUL character in the user agent; nothing is "
                     "sent"),
            std::string::npos)
      << out;
  EXPECT_EQ(web.request_count(), requests);
  for (const Request& r : web.requests()) EXPECT_FALSE(r.has_header("X-Injected"));
}

// What a server names reaches the terminal escaped: a redirect's file name with escape
// sequences in the log lines (-v) and a C1 control in the final file name.
TEST_F(GetTest, ServerNamesArePrintedEscaped) {
  const std::string content = RandomBytes(5000, 4);
  ScriptedHttpServer web([&](const Request& r) {
    if (r.path() == "/start.bin")
      return Reply::Redirect(302, "/\x1b]0;owned\x07\x1b[2J%c2%9bname.bin");
    return Reply::File(r, content);
  });
  std::string out;
  ASSERT_EQ(Get({"-v", "-d", Dir(), web.url("/start.bin")}, &out), kExitDone) << out;
  EXPECT_FALSE(HoldsTerminalControl(out)) << TerminalText(out);
  EXPECT_NE(out.find("\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << out;
  // The file keeps its name (without C0 controls); only the printing escapes it.
  const std::string name = "]0;owned[2J\xc2\x9bname.bin";
  EXPECT_EQ(ReadFile(Dir() + "/" + name), content);
  EXPECT_NE(out.find(Dir() + "/]0;owned[2J\\xc2\\x9bname.bin\n"), std::string::npos) << out;
  ASSERT_EQ(Get({"-d", Dir(), web.url("/start.bin")}, &out), kExitDone) << out;
  EXPECT_NE(out.find("Already complete: " + Dir() + "/]0;owned[2J\\xc2\\x9bname.bin"),
            std::string::npos)
      << out;
}

// --fix-zip names a damaged entry as the archive holds it: escape sequences and all.
TEST_F(GetTest, DamagedZipEntryNamesArePrintedEscaped) {
  const std::string evil = "\x1b]0;owned\x07\x1b[2Jevil\xc2\x9b.txt";
  TempDir www;
  const std::string zip = www.file("e.zip");
  ASSERT_EQ(RunCommand({"/usr/bin/python3", "-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr(sys.argv[2], b'a' * 20000)\n"
                        "    z.writestr('plain.txt', b'b' * 20000)\n",
                        zip, evil},
                       sandbox_.path("zip.log")),
            0)
      << ReadText(sandbox_.path("zip.log"));
  const std::string archive = ReadFile(zip);
  ScriptedHttpServer web(ServeFile(archive));
  std::string out;
  ASSERT_EQ(Get({"-q", "-d", Dir(), web.url("/e.zip")}, &out), kExitDone) << out;
  // A byte in the middle of the first entry's data, which is stored.
  std::string damaged = archive;
  const size_t inData = 30 + evil.size() + 10000;
  damaged[inData] = damaged[inData] == 'a' ? 'z' : 'a';
  WriteFile(Dir() + "/e.zip", damaged);
  ASSERT_EQ(Get({"--fix-zip", web.url("/e.zip")}, &out), kExitDone) << out;
  EXPECT_NE(out.find("Damaged entry 0 \\x1b]0;owned\\x07\\x1b[2Jevil\\xc2\\x9b.txt: "),
            std::string::npos)
      << out;
  EXPECT_FALSE(HoldsTerminalControl(out)) << TerminalText(out);
  EXPECT_EQ(ReadFile(Dir() + "/e.zip"), archive);
}

TEST(TerminalTextTest, ControlCharactersAreEscapedOtherTextKept) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain text / 100%", "plain text / 100%"},
      {"\x1b[2J\x07\t\r\n\x7f", "\\x1b[2J\\x07\\x09\\x0d\\x0a\\x7f"},
      {"nul\0end"s, "nul\\x00end"},
      {"C1 \xc2\x9b and \xc2\x85, letters \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "C1 \\xc2\\x9b and \\xc2\\x85, letters \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      // Bytes that are not well-formed UTF-8: a stray C1 byte, a cut character, an overlong form.
      {"\x9b"
       "2J \xe2\x82 \xc0\x80 \xed\xa0\x80",
       "\\x9b2J \\xe2\\x82 \\xc0\\x80 \\xed\\xa0\\x80"},
      {"\xc2", "\\xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace halvoreen
