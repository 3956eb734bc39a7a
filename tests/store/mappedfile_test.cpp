/*
 * Tests MappedFile, which maps a file's bytes into memory. Text returns the whole content,
 * embedded NUL bytes included. The mapping keeps its bytes after another file is renamed over the
 * path. Intact turns false once the mapped file itself is shortened in place. A missing path or a
 * directory gives an empty result, while an empty file opens with empty text.
 */
#include "store/mappedfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using MappedFileTest = test::SandboxTest;

TEST_F(MappedFileTest, MapsContentEmptyFilesAndRefusesWhatIsNoFile) {
  // One MiB with a NUL byte inside and a distinct last byte: Text must use the mapped length, not
  // stop at the first NUL, and must reach the final byte.
  std::string big(1 << 20, 'x');
  big[12345] = '\0';
  big.back() = 'z';
  test::WriteFile(sandbox_.path("big"), big);
  test::WriteFile(sandbox_.path("empty"), "");

  auto mapped = MappedFile::Open(sandbox_.path("big"));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->Text(), big);
  // The mapping survives the file being replaced by another, and is still intact then.
  test::WriteFile(sandbox_.path("big.new"), "other");
  // The rename changes only the directory entry, and the mapping still refers to the old file, so
  // both its text and Intact stay as they were.
  std::rename(sandbox_.path("big.new").c_str(), sandbox_.path("big").c_str());
  EXPECT_EQ(mapped->Text(), big);
  EXPECT_TRUE(mapped->Intact());

  auto empty = MappedFile::Open(sandbox_.path("empty"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Text().empty());
  EXPECT_FALSE(MappedFile::Open(sandbox_.path("missing")));
  EXPECT_FALSE(MappedFile::Open(sandbox_.dir()));
}

TEST_F(MappedFileTest, AFileChangedInPlaceIsNoLongerIntact) {
  test::WriteFile(sandbox_.path("job"), std::string(100000, 'x'));
  auto mapped = MappedFile::Open(sandbox_.path("job"));
  ASSERT_TRUE(mapped);
  EXPECT_TRUE(mapped->Intact());
  // Here the same file is cut to 10 bytes rather than replaced, which Intact must report.
  ASSERT_EQ(truncate(sandbox_.path("job").c_str(), 10), 0);
  EXPECT_FALSE(mapped->Intact());
}

}  // namespace
}  // namespace halvoreen
