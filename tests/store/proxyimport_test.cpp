// Proxy import: the line grammar, the numbering over every line, and what repeated imports do to
// the proxy list.
#include "store/proxyimport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/proxylist.h"
#include "store/settings.h"
#include "tests/support/sandbox.h"
#include "workers/proxy.h"

namespace halvoreen {
namespace {

using test::ReadFile;
using test::WriteFile;

TEST(ProxyImportTest, LineGrammar) {
  struct Case {
    size_t index;
    const char* line;
    const char* name;  // empty: no entry
    const char* value;
  } cases[] = {
      {0, "192.168.117.16:80@HTTP", "0. 192.168.117.16:80@HTTP", "192.168.117.16:80@HTTP(^)[11]"},
      {1, "192.168.117.26:1080@SOCKS4", "1. 192.168.117.26:1080@SOCKS4",
       "192.168.117.26:1080@SOCKS4(^)[11]"},
      {2, "192.168.117.36:1080@SOCKS5", "2. 192.168.117.36:1080@SOCKS5",
       "192.168.117.36:1080@SOCKS5(^)[11]"},
      {0, "10.1.1.1:21", "0. 10.1.1.1:21", "10.1.1.1:21@FTP(^)[11]"},
      {0, "10.1.1.1:1080", "0. 10.1.1.1:1080", "10.1.1.1:1080@SOCKS4(^)[11]"},
      {0, "10.1.1.1:3128", "0. 10.1.1.1:3128", "10.1.1.1:3128@HTTP(^)[11]"},
      {0, "10.1.1.1", "0. 10.1.1.1", "10.1.1.1@HTTP(^)[11]"},
      // The name keeps the line as read, the value is upper-cased.
      {7, "proxy.example:8080@http", "7. proxy.example:8080@http",
       "PROXY.EXAMPLE:8080@HTTP(^)[11]"},
      {0, "proxy.example:21", "0. proxy.example:21", "PROXY.EXAMPLE:21@FTP(^)[11]"},
      // The type runs up to a ":" or "/"; text before the "@" keeps its first ":".
      {0, "h:8080@socks5:9/x", "0. h:8080@socks5:9/x", "H:8080@SOCKS5(^)[11]"},
      {0, "h@http", "0. h@http", "H:@HTTP(^)[11]"},
      // Bracketed IPv6 literals keep their colons.
      {0, "[::1]:8080@http", "0. [::1]:8080@http", "[::1]:8080@HTTP(^)[11]"},
      {0, "[::1]:21", "0. [::1]:21", "[::1]:21@FTP(^)[11]"},
      {0, "[fe80::2]:1080", "0. [fe80::2]:1080", "[FE80::2]:1080@SOCKS4(^)[11]"},
      // Blanks around a line are not part of it.
      {3, "  10.1.1.1:21\t ", "3. 10.1.1.1:21", "10.1.1.1:21@FTP(^)[11]"},
      {0, "", "", ""},
      {0, " \t", "", ""},
      // What the settings file cannot hold as one key and value is left out.
      {0, "a=b:80", "", ""},
      {0, "a:80\x1b[2J", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto entry = ImportedProxyEntry(c.index, c.line);
    if (!*c.name) {
      EXPECT_FALSE(entry.has_value());
      continue;
    }
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->value, c.value);
  }
  // An imported entry is what the connections use.
  const ProxyEntry socks = ParseProxyEntry(ImportedProxyEntry(0, "10.1.1.1:1080")->value);
  EXPECT_EQ(socks.address, "10.1.1.1");
  EXPECT_EQ(socks.port, 1080);
  EXPECT_EQ(socks.type, "SOCKS4");
  const ProxyEntry v6 = ParseProxyEntry(ImportedProxyEntry(0, "[::1]:1080")->value);
  EXPECT_EQ(v6.address, "::1");
  EXPECT_EQ(v6.port, 1080);
  EXPECT_EQ(v6.type, "SOCKS4");
  EXPECT_EQ(v6.pasv, '1');
}

TEST(ProxyImportTest, SplitsLinesAtLfWithOrWithoutCr) {
  EXPECT_EQ(SplitProxyLines("a\r\n\r\nb\nc"), (std::vector<std::string>{"a", "", "b", "c"}));
  EXPECT_EQ(SplitProxyLines("a\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(SplitProxyLines("a\n\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(SplitProxyLines("").empty());
}

class ProxyImportFileTest : public test::SandboxTest {
 protected:
  std::string Ini() const { return sandbox_.path("Halvoreen.ini"); }
  std::vector<std::pair<std::string, std::string>> List() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : ReadSettingSection(Ini(), "ProxyList")) out.emplace_back(e.key, e.value);
    return out;
  }
};

TEST_F(ProxyImportFileTest, EmptyLinesCountAndRepeatedImportsReplaceByName) {
  WriteFile(Ini(), "[ProxyList]\r\nOffice=10.0.0.5:8080@HTTP(^)[11]\r\n");
  const auto lines = SplitProxyLines("10.1.1.1:3128\r\n\r\n10.1.1.2:1080\r\n");
  std::vector<size_t> seen;
  ASSERT_TRUE(ImportProxyLines(Ini(), lines, [&](size_t i) { seen.push_back(i); }));
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2}));
  const std::vector<std::pair<std::string, std::string>> once = {
      {"Office", "10.0.0.5:8080@HTTP(^)[11]"},
      {"0. 10.1.1.1:3128", "10.1.1.1:3128@HTTP(^)[11]"},
      {"2. 10.1.1.2:1080", "10.1.1.2:1080@SOCKS4(^)[11]"}};
  EXPECT_EQ(List(), once);
  // The same file again: nothing new.
  const std::string text = ReadFile(Ini());
  ASSERT_TRUE(ImportProxyLines(Ini(), lines));
  EXPECT_EQ(ReadFile(Ini()), text);
  // The same proxy on another line is another entry.
  ASSERT_TRUE(ImportProxyLines(Ini(), SplitProxyLines("10.1.1.1:3128\n10.1.1.2:1080\n")));
  auto twice = once;
  twice.emplace_back("1. 10.1.1.2:1080", "10.1.1.2:1080@SOCKS4(^)[11]");
  EXPECT_EQ(List(), twice);
}

TEST_F(ProxyImportFileTest, LongListsReachTheFileWhole) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i)
    lines.push_back("10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":3128");
  ASSERT_TRUE(ImportProxyLines(Ini(), lines));
  const auto list = List();
  ASSERT_EQ(list.size(), 300u);
  EXPECT_EQ(list[299].first, "299. 10.2.1.49:3128");
  EXPECT_EQ(list[299].second, "10.2.1.49:3128@HTTP(^)[11]");
}

TEST_F(ProxyImportFileTest, AnUnreadableSettingsFileStopsTheImport) {
  std::filesystem::create_directories(Ini() + "/inside");
  EXPECT_FALSE(ImportProxyLines(Ini(), {"10.1.1.1:21"}));
  EXPECT_TRUE(std::filesystem::is_directory(Ini() + "/inside"));
}

}  // namespace
}  // namespace halvoreen
