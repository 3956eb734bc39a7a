// The proxy list's stored line, its two readings (the list's and the connections'), the checks
// before storing, and the stores, renames and deletes in a settings file with other content.
#include "store/proxylist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "store/settings.h"
#include "tests/support/sandbox.h"
#include "workers/proxy.h"

namespace halvoreen {
namespace {

using test::ReadFile;
using test::WriteFile;

ProxyListEntry Entry(std::string name, std::string host, std::string port, std::string type,
                     std::string user = "", std::string password = "", bool noCache = true,
                     bool passive = true) {
  return {std::move(name), std::move(host),     std::move(port), std::move(type),
          std::move(user), std::move(password), noCache,         passive};
}

TEST(ProxyListLineTest, BuildsTheStoredForm) {
  struct Case {
    ProxyListEntry entry;
    const char* value;
  } cases[] = {
      {Entry("Office", "10.0.0.5", "8080", "HTTP"), "10.0.0.5:8080@HTTP(^)[11]"},
      {Entry("s", "p.example", "1080", "SOCKS5", "bob", "pw", false, false),
       "p.example:1080@SOCKS5(bob^pw)[00]"},
      {Entry("f", "ftp.example", "21", "FTP <SITE>", "", "", true, false),
       "ftp.example:21@FTP <SITE>(^)[10]"},
      {Entry("d", "", "", "Direct Connection", "", "", false, true), ":@Direct Connection(^)[01]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProxyListValue(c.entry), c.value);
    // The list reads back what was stored.
    EXPECT_EQ(ReadProxyListEntry(c.entry.name, c.value), c.entry) << c.value;
  }
}

// The list takes every delimiter at its last occurrence, the connections at its first: they
// agree on every line built from clean fields and part where a field holds a delimiter.
TEST(ProxyListLineTest, ListAndConnectionReadings) {
  struct Case {
    const char* value;
    // The list's reading.
    const char* host;
    const char* port;
    const char* type;
    const char* user;
    const char* password;
    bool noCache, passive;
    // The connections' reading.
    const char* address;
    int portNumber;
    const char* connType;
    const char* connUser;
    const char* connPassword;
    char pasv;
  } cases[] = {
      {"192.0.2.7:3128@HTTP(^)[01]", "192.0.2.7", "3128", "HTTP", "", "", false, true, "192.0.2.7",
       3128, "HTTP", "", "", '1'},
      {"h:1080@SOCKS5(bob^pw)[10]", "h", "1080", "SOCKS5", "bob", "pw", true, false, "h", 1080,
       "SOCKS5", "bob", "pw", '0'},
      // ")" in the password: the connections cut it there, the list keeps it whole.
      {"h:1@SOCKS5(bob^se)cret)[11]", "h", "1", "SOCKS5", "bob", "se)cret", true, true, "h", 1,
       "SOCKS5", "bob", "se", '1'},
      // ":" in the host: the connections take "a" and no port, the list "a:b" and port 3128.
      {"a:b:3128@HTTP(^)[11]", "a:b", "3128", "HTTP", "", "", true, true, "a", 0, "HTTP", "", "",
       '1'},
      // "@" in the user name: the list's port and type run into each other.
      {"h:8080@HTTP(me@home^pw)[11]", "h", "8080@HTTP(me", "", "me@home", "pw", true, true, "h",
       8080, "HTTP", "me@home", "pw", '1'},
      // "]" in the password: the connections take their PASV flag from inside it.
      {"h:1@HTTP(u^p[0]x)[11]", "h", "1", "HTTP", "u", "p[0]x", true, true, "h", 1, "HTTP", "u",
       "p[0]x", '0'},
      // Lines that are no entry at all.
      {"garbage", "", "", "", "", "", false, false, "garbage", 0, "", "", "", '1'},
      {"", "", "", "", "", "", false, false, "", 0, "", "", "", '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ProxyListEntry list = ReadProxyListEntry("n", c.value);
    EXPECT_EQ(list.host, c.host);
    EXPECT_EQ(list.port, c.port);
    EXPECT_EQ(list.type, c.type);
    EXPECT_EQ(list.user, c.user);
    EXPECT_EQ(list.password, c.password);
    EXPECT_EQ(list.noCache, c.noCache);
    EXPECT_EQ(list.passive, c.passive);
    const ProxyEntry conn = ParseProxyEntry(c.value);
    EXPECT_EQ(conn.address, c.address);
    EXPECT_EQ(conn.port, c.portNumber);
    EXPECT_EQ(conn.type, c.connType);
    EXPECT_EQ(conn.user, c.connUser);
    EXPECT_EQ(conn.password, c.connPassword);
    EXPECT_EQ(conn.pasv, c.pasv);
  }
}

TEST(ProxyListLineTest, OnlyEntriesThatReadBackTheSameAreStored) {
  struct Case {
    ProxyListEntry entry;
    ProxyEntryProblem problem;
  } cases[] = {
      {Entry("Office", "10.0.0.5", "8080", "HTTP"), ProxyEntryProblem::kNone},
      {Entry("New", "", "", "Direct Connection"), ProxyEntryProblem::kNone},
      {Entry("Büro 2", "proxy.example", "65535", "HTTP <CONNECT>", "ü", "p w"),
       ProxyEntryProblem::kNone},
      {Entry("", "h", "1", "HTTP"), ProxyEntryProblem::kEmptyName},
      {Entry("  ", "h", "1", "HTTP"), ProxyEntryProblem::kEmptyName},
      {Entry("a=b", "h", "1", "HTTP"), ProxyEntryProblem::kNameNotAKey},
      {Entry("[Other]", "h", "1", "HTTP"), ProxyEntryProblem::kNameNotAKey},
      {Entry(";x", "h", "1", "HTTP"), ProxyEntryProblem::kNameNotAKey},
      {Entry("direct connection", "h", "1", "HTTP"), ProxyEntryProblem::kReservedName},
      {Entry("n\r\n[BaseOption]", "h", "1", "HTTP"), ProxyEntryProblem::kControlCharacter},
      {Entry("n", "h", "1", "HTTP", "u", "p\nMaxJobs=1"), ProxyEntryProblem::kControlCharacter},
      {Entry("n", "::1", "1", "HTTP"), ProxyEntryProblem::kDelimiterInField},
      {Entry("n", "h", "1", "HTTP", "me@home", "x"), ProxyEntryProblem::kDelimiterInField},
      {Entry("n", "h", "1", "HTTP", "u", "a)b"), ProxyEntryProblem::kDelimiterInField},
      {Entry("n", "h", "1", "HTTP", "u", "^"), ProxyEntryProblem::kDelimiterInField},
      {Entry("n", "h", "1", "HTTP", "u", "[]"), ProxyEntryProblem::kDelimiterInField},
      {Entry("n", "h", "80a", "HTTP"), ProxyEntryProblem::kBadPort},
      {Entry("n", "h", "0", "HTTP"), ProxyEntryProblem::kBadPort},
      {Entry("n", "h", "65536", "HTTP"), ProxyEntryProblem::kBadPort},
      {Entry("n", "h", "-1", "HTTP"), ProxyEntryProblem::kBadPort},
      {Entry("n", "h", "1", "GOPHER"), ProxyEntryProblem::kUnknownType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.name + " " + ProxyListValue(c.entry));
    EXPECT_EQ(CheckProxyListEntry(c.entry), c.problem);
    if (c.problem == ProxyEntryProblem::kNone) {
      // What passes is read back alike by the list and by the connections.
      const std::string value = ProxyListValue(c.entry);
      EXPECT_EQ(ReadProxyListEntry(c.entry.name, value), c.entry);
      const ProxyEntry conn = ParseProxyEntry(value);
      EXPECT_EQ(conn.address, c.entry.host);
      EXPECT_EQ(conn.user, c.entry.user);
      EXPECT_EQ(conn.password, c.entry.password);
    } else {
      EXPECT_FALSE(ProxyEntryProblemText(c.problem).empty());
    }
  }
}

class ProxyListFileTest : public test::SandboxTest {
 protected:
  std::string Ini() const { return sandbox_.path("Halvoreen.ini"); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const ProxyListEntry& e : ReadProxyList(Ini())) names.push_back(e.name);
    return names;
  }
};

TEST_F(ProxyListFileTest, StoreRenameReplaceAndDeleteKeepTheRestOfTheFile) {
  WriteFile(Ini(),
            "; kept comment\r\n[BaseOption]\r\nMaxJobs=3\r\n\r\n[ProxyList]\r\n"
            "A=a:1@HTTP(^)[11]\r\nB=b:2@SOCKS5(^)[11]\r\n\r\n[MainForm]\r\nLeft=7\r\n");
  const ProxyListEntry office = Entry("Office", "10.0.0.5", "8080", "HTTP");
  // A new name goes to the end of the section, before the next one.
  ASSERT_TRUE(StoreProxyListEntry(Ini(), "", office));
  EXPECT_EQ(ReadFile(Ini()),
            "; kept comment\r\n[BaseOption]\r\nMaxJobs=3\r\n\r\n[ProxyList]\r\n"
            "A=a:1@HTTP(^)[11]\r\nB=b:2@SOCKS5(^)[11]\r\nOffice=10.0.0.5:8080@HTTP(^)[11]\r\n"
            "\r\n[MainForm]\r\nLeft=7\r\n");
  // Editing under the same name keeps the place.
  ASSERT_TRUE(StoreProxyListEntry(Ini(), "A", Entry("A", "a", "3", "HTTP", "", "", false, false)));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "Office"}));
  EXPECT_EQ(ReadSetting(Ini(), "ProxyList", "A", ""), "a:3@HTTP(^)[00]");
  // A rename removes the old key and appends the new one.
  ProxyListEntry home = office;
  home.name = "Home";
  ASSERT_TRUE(StoreProxyListEntry(Ini(), "Office", home));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "Home"}));
  // Storing under another entry's name replaces that one and removes the edited one.
  ASSERT_TRUE(StoreProxyListEntry(Ini(), "Home", Entry("B", "h", "9", "HTTP")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ReadSetting(Ini(), "ProxyList", "B", ""), "h:9@HTTP(^)[11]");
  // A change of case only is a rename too: the key takes the new spelling.
  ASSERT_TRUE(StoreProxyListEntry(Ini(), "A", Entry("a", "a", "3", "HTTP")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"B", "a"}));
  ASSERT_TRUE(DeleteProxyListEntry(Ini(), "B"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
  const std::string text = ReadFile(Ini());
  EXPECT_NE(text.find("; kept comment\r\n[BaseOption]\r\nMaxJobs=3\r\n"), std::string::npos);
  EXPECT_NE(text.find("[MainForm]\r\nLeft=7\r\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(Ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProxyListFileTest, ListKeepsFileOrderAndLastValueOfARepeatedKey) {
  WriteFile(Ini(), "[ProxyList]\nZ=z:1@HTTP(^)[11]\nA=a:1@HTTP(^)[11]\nZ=z:2@HTTP(^)[00]\n");
  const std::vector<ProxyListEntry> list = ReadProxyList(Ini());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], Entry("Z", "z", "2", "HTTP", "", "", false, false));
  EXPECT_EQ(list[1].name, "A");
  // Deleting a repeated key removes every line of it.
  ASSERT_TRUE(DeleteProxyListEntry(Ini(), "z"));
  EXPECT_EQ(ReadFile(Ini()), "[ProxyList]\nA=a:1@HTTP(^)[11]\n");
}

TEST_F(ProxyListFileTest, AnUnreadableFileIsNeverReplaced) {
  // Something that exists at the path but cannot be read as a file (root reads any file).
  std::filesystem::create_directories(Ini() + "/inside");
  EXPECT_FALSE(StoreProxyListEntry(Ini(), "", Entry("N", "h", "1", "HTTP")));
  EXPECT_FALSE(DeleteProxyListEntry(Ini(), "A"));
  EXPECT_FALSE(WriteProxyListWidths(Ini(), {1, 2}));
  EXPECT_TRUE(std::filesystem::is_directory(Ini() + "/inside"));
}

TEST_F(ProxyListFileTest, ColumnWidths) {
  EXPECT_EQ(ReadProxyListWidths(Ini()), std::vector<int>(8, 100));
  WriteFile(Ini(), "[ProxyListWidth]\r\nCOLWIDTHS0=50\r\ncolwidths1=-70\r\nCOLWIDTHS2=wide\r\n");
  EXPECT_EQ(ReadProxyListWidths(Ini()), (std::vector<int>{50, 70, 100, 100, 100, 100, 100, 100}));
  ASSERT_TRUE(WriteProxyListWidths(Ini(), {10, -20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(ReadProxyListWidths(Ini()), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(ReadSetting(Ini(), "ProxyListWidth", "COLWIDTHS1", ""), "20");
}

}  // namespace
}  // namespace halvoreen
