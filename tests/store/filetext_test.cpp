#include "store/filetext.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using FileTextTest = test::SandboxTest;

TEST_F(FileTextTest, ReadsContentEmptyFilesAndRefusesWhatIsNoFile) {
  // Bigger than a huge page and not a multiple of one, with a zero byte inside.
  std::string big((5 << 20) + 123, 'x');
  big[12345] = '\0';
  big.back() = 'z';
  test::WriteFile(sandbox_.path("big"), big);
  test::WriteFile(sandbox_.path("small"), "[a]\r\nk=v\r\n");
  test::WriteFile(sandbox_.path("empty"), "");

  auto text = FileText::Read(sandbox_.path("big"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), big);
  ASSERT_TRUE(FileText::Read(sandbox_.path("small")));
  EXPECT_EQ(FileText::Read(sandbox_.path("small"))->Text(), "[a]\r\nk=v\r\n");
  auto empty = FileText::Read(sandbox_.path("empty"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Text().empty());
  errno = 0;
  EXPECT_FALSE(FileText::Read(sandbox_.path("missing")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(FileText::Read(sandbox_.dir()));
  EXPECT_EQ(errno, EISDIR);
  // A file that holds more than its size says, each time it is read (as one that another
  // program goes on writing): no text that may be half of each.
  errno = 0;
  EXPECT_FALSE(FileText::Read("/proc/self/status"));
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(FileTextTest, WhatWasReadStaysWhenTheFileIsCutOrReplaced) {
  const std::string content(100000, 'x');
  test::WriteFile(sandbox_.path("job"), content);
  auto text = FileText::Read(sandbox_.path("job"));
  ASSERT_TRUE(text);
  ASSERT_EQ(truncate(sandbox_.path("job").c_str(), 10), 0);
  EXPECT_EQ(text->Text(), content);
  test::WriteFile(sandbox_.path("job.new"), "other");
  ASSERT_EQ(std::rename(sandbox_.path("job.new").c_str(), sandbox_.path("job").c_str()), 0);
  EXPECT_EQ(text->Text(), content);
}

}  // namespace
}  // namespace halvoreen
