#include "store/mappedfile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using MappedFileTest = test::SandboxTest;

TEST_F(MappedFileTest, MapsContentEmptyFilesAndRefusesWhatIsNoFile) {
  std::string big(1 << 20, 'x');
  big[12345] = '\0';
  big.back() = 'z';
  test::WriteFile(sandbox_.path("big"), big);
  test::WriteFile(sandbox_.path("empty"), "");

  auto mapped = MappedFile::Open(sandbox_.path("big"));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->view(), big);
  // The mapping survives a move and the file being replaced by another.
  MappedFile moved = std::move(*mapped);
  test::WriteFile(sandbox_.path("big.new"), "other");
  std::rename(sandbox_.path("big.new").c_str(), sandbox_.path("big").c_str());
  EXPECT_EQ(moved.view(), big);

  auto empty = MappedFile::Open(sandbox_.path("empty"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->view().empty());
  EXPECT_FALSE(MappedFile::Open(sandbox_.path("missing")));
  EXPECT_FALSE(MappedFile::Open(sandbox_.dir()));
}

}  // namespace
}  // namespace halvoreen
