// Deleting many jobs at once: exactly the chosen rows and records go, in one pass.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/engine_harness.h"

namespace halvoreen {
namespace {

using namespace test;

TEST(DeleteJobsTest, ManyJobsGoAndExactlyTheChosenOnes) {
  EngineHarness h;
  std::vector<std::string> keys;
  for (int i = 0; i < 900; ++i)
    keys.push_back(h.AddJob("http://127.0.0.1:9/f" + std::to_string(i) + ".bin", 1));
  // Every third job, the first and the last, and one key twice.
  std::vector<std::string> chosen;
  std::set<std::string> gone;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i % 3 == 1 || i == 0 || i + 1 == keys.size()) {
      chosen.push_back(keys[i]);
      gone.insert(keys[i]);
    }
  }
  chosen.push_back(keys[4]);
  h.engine().DeleteJobs(chosen, false);

  std::vector<std::string> left;
  for (const std::string& key : keys)
    if (!gone.count(key)) left.push_back(key);
  EXPECT_EQ(h.store().ListJobs(), left);
  ASSERT_EQ(h.engine().rows().RowCount(), static_cast<int>(left.size()));
  for (size_t i = 0; i < left.size(); ++i) {
    // The rows keep their order and are found through their handles.
    EXPECT_EQ(h.engine().rows().Rows()[i].jobKey, left[i]);
    EXPECT_EQ(h.engine().RowIndexOf(left[i]), static_cast<int>(i));
  }
  for (const std::string& key : gone) {
    EXPECT_EQ(h.engine().RowIndexOf(key), -1);
    EXPECT_FALSE(h.store().HasJobValue(key, "URL")) << key;
  }
  EXPECT_EQ(h.Value(keys[2], "URL"), "http://127.0.0.1:9/f2.bin");
  EXPECT_EQ(h.Value(keys[897], "URL"), "http://127.0.0.1:9/f897.bin");

  // What reaches the disk is the same.
  h.Restart();
  EXPECT_EQ(h.store().ListJobs(), left);
  EXPECT_EQ(h.engine().rows().RowCount(), static_cast<int>(left.size()));
  for (const std::string& key : gone) EXPECT_FALSE(h.store().HasJobValue(key, "split"));
}

}  // namespace
}  // namespace halvoreen
