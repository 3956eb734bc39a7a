/*
 * Tests the plain-text address list. ImportableAddresses splits a text at CR LF, LF or a lone CR
 * and keeps only the lines that start at their first character with http, https or ftp followed by
 * "://", in any case. AddressListText and WriteAddressList write each address followed by CR LF.
 * ReadAddressList applies the same filter to a file, and every failure reports the path, a colon
 * and the system's error text.
 */
#include "store/listfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

TEST(ListFile, WhichLinesAreAddresses) {
  const std::string text =
      "http://h/a.zip\r\n"
      "HTTP://H/B.ZIP\n"
      "Ftp://h/c.bin\r"
      "https://h/d.iso\r\n"
      " http://h/leading-blank\r\n"
      "\thttp://h/tab\r\n"
      "qvd://00A1B2\r\n"
      "httpx://h/e\r\n"
      "ftp:/h/f\r\n"
      "\r\n"
      "http://h/trailing blank \r\n"
      "http://h/last-without-line-end";
  EXPECT_EQ(ImportableAddresses(text),
            (Lines{"http://h/a.zip", "HTTP://H/B.ZIP", "Ftp://h/c.bin", "https://h/d.iso",
                   "http://h/trailing blank ", "http://h/last-without-line-end"}));
  EXPECT_EQ(ImportableAddresses(""), Lines{});
  // CR LF follows every entry, not just the gaps between them, and the writer filters nothing: an
  // address the reader would skip is still written.
  EXPECT_EQ(AddressListText({"a", "qvd://x"}), "a\r\nqvd://x\r\n");
  EXPECT_EQ(AddressListText({}), "");
}

TEST(ListFile, ExportedJobsComeBackExceptLinks) {
  Sandbox sandbox;
  const std::string path = sandbox.path("list.txt");
  // The old, longer content shows that the file is replaced whole; writing over it in place would
  // leave a tail.
  WriteFile(path, "an older, longer file that is replaced whole\r\n");
  const Lines exported = {"http://h/one.zip", "ftp://h/two.bin", "qvd://0A1B2C3D"};
  EXPECT_EQ(WriteAddressList(path, exported), "");
  EXPECT_EQ(ReadFile(path), "http://h/one.zip\r\nftp://h/two.bin\r\nqvd://0A1B2C3D\r\n");
  const AddressListRead read = ReadAddressList(path);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.addresses, (Lines{"http://h/one.zip", "ftp://h/two.bin"}));
  // No row selected: an empty file.
  EXPECT_EQ(WriteAddressList(path, {}), "");
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(std::filesystem::directory_iterator(sandbox.dir())->path(), path);  // no temporary left
}

TEST(ListFile, FilesThatCannotBeUsedGiveTheSystemsText) {
  Sandbox sandbox;
  const AddressListRead missing = ReadAddressList(sandbox.path("missing.txt"));
  EXPECT_FALSE(missing.ok);
  // A missing file gives the no-such-file text, and a directory gives the is-a-directory text with
  // no addresses. Writing into a folder that does not exist fails the same way as reading a
  // missing file.
  EXPECT_EQ(missing.error, sandbox.path("missing.txt") + ": No such file or directory");
  const AddressListRead folder = ReadAddressList(sandbox.dir());
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(folder.error, sandbox.dir() + ": Is a directory");
  EXPECT_TRUE(folder.addresses.empty());
  EXPECT_EQ(WriteAddressList(sandbox.path("no/such/folder.txt"), {"http://h/a"}),
            sandbox.path("no/such/folder.txt") + ": No such file or directory");
}

}  // namespace
}  // namespace halvoreen
