#include "store/filelines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using FileLinesTest = test::SandboxTest;

struct Line {
  std::string text;
  size_t begin, end;
  bool operator==(const Line&) const = default;
};

std::vector<Line> InMemory(std::string_view text) {
  std::vector<Line> lines;
  for (size_t pos = 0; pos < text.size();) {
    const TextLine l = NextTextLine(text, pos);
    lines.push_back({std::string(l.text), l.begin, l.end});
    pos = l.end;
  }
  return lines;
}

TEST_F(FileLinesTest, GivesTheLinesOfTheTextWhereverTheReadsEnd) {
  // Line ends of every kind on and around the places where reads of a buffer end, a line longer
  // than the buffer, and a last line without an end.
  std::vector<std::string> texts;
  for (size_t at = (size_t{128} << 10) - 3; at <= (size_t{128} << 10) + 1; ++at)
    for (const std::string ending : {"\r\n", "\r", "\n"})
      texts.push_back(std::string(at, 'a') + ending + "b\r\nc\rd\ne");
  texts.push_back("x\r\n" + std::string(300000, 'y') + "\r\nz\r\n");
  texts.push_back("");
  for (const std::string& text : texts) {
    test::WriteFile(sandbox_.path("f"), text);
    const int fd = open(sandbox_.path("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileLines lines(fd, 0, text.size());
    std::vector<Line> read;
    TextLine l;
    while (lines.Next(l)) read.push_back({std::string(l.text), l.begin, l.end});
    EXPECT_FALSE(lines.failed());
    EXPECT_EQ(read, InMemory(text)) << text.size();
    // From a line start inside the file, to a line end before its end.
    if (text.size() > 10) {
      const std::vector<Line> all = InMemory(text);
      FileLines part(fd, all[1].begin, all[2].end);
      std::vector<Line> some;
      while (part.Next(l)) some.push_back({std::string(l.text), l.begin, l.end});
      EXPECT_EQ(some, (std::vector<Line>{all[1], all[2]}));
    }
    close(fd);
  }
}

TEST_F(FileLinesTest, AFileShorterThanSaidFails) {
  test::WriteFile(sandbox_.path("f"), "a\r\nb\r\n");
  const int fd = open(sandbox_.path("f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileLines lines(fd, 0, 100);
  TextLine l;
  while (lines.Next(l)) {
  }
  EXPECT_TRUE(lines.failed());
  close(fd);
}

}  // namespace
}  // namespace halvoreen
