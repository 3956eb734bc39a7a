/*
 * Tests InfoPaneValues against an in-memory JobStore: in All mode it fills every row from the
 * job's values, in ShowStat mode only rows 5 and 6, and a key that is unknown or malformed leaves
 * rows empty. InfoRowLabel names the base rows and two runs of ten proxy rows.
 */
#include "views/infopane.h"

#include <gtest/gtest.h>

#include <atomic>

#include "store/jobstore.h"

namespace halvoreen {
namespace {

class InfoPaneTest : public ::testing::Test {
 protected:
  std::atomic<bool> stop_{false};
  JobStore store_{stop_};
};

TEST_F(InfoPaneTest, AllModeFillsDetailsAndProxies) {
  const std::string key = "453000000000000";  // 45300 days after 1899-12-30
  store_.WriteJobValue(key, "URL", "http://h/f.bin");
  store_.WriteJobValue(key, "LocalFile", "/tmp/f.bin");
  store_.WriteJobValue(key, "size", "1048576");
  store_.WriteJobValue(key, "currsize", "524288");
  store_.WriteJobValue(key, "ProxyHttp3", "Office");
  const InfoValues v = InfoPaneValues(store_, key, InfoMode::All);
  EXPECT_EQ(v[0], "http://h/f.bin");
  EXPECT_EQ(v[1], "/tmp/f.bin");
  EXPECT_EQ(v[2], "0");  // FileDate absent
  EXPECT_EQ(v[3], "2024-01-09");
  EXPECT_EQ(v[4], "1,048,576");
  EXPECT_EQ(v[5], "524,288");
  // Row 6 is size minus currsize: 1048576 - 524288 = 524288, equal to row 5 here.
  EXPECT_EQ(v[6], "524,288");
  for (int row = 7; row < kInfoBaseRows; ++row) EXPECT_EQ(v[row], "") << row;
  EXPECT_EQ(v[kInfoBaseRows + 3], "Office");
  EXPECT_EQ(v[kInfoBaseRows + 10], "");
}

TEST_F(InfoPaneTest, ShowStatTouchesOnlyTheCounts) {
  store_.WriteJobValue("1", "size", "1000");
  store_.WriteJobValue("1", "currsize", "250");
  const InfoValues v = InfoPaneValues(store_, "1", InfoMode::ShowStat);
  for (int row = 0; row < kInfoRows; ++row) {
    if (row == 5 || row == 6) continue;
    // In ShowStat mode every other row holds no value at all, unlike the empty strings that All
    // mode gives.
    EXPECT_FALSE(v[row].has_value()) << row;
  }
  EXPECT_EQ(v[5], "250");
  EXPECT_EQ(v[6], "750");
}

TEST_F(InfoPaneTest, UnknownSizesShowEmptyAndBadKeysClearThePane) {
  const InfoValues v = InfoPaneValues(store_, "2", InfoMode::All);
  EXPECT_EQ(v[4], "");
  EXPECT_EQ(v[5], "");
  EXPECT_EQ(v[6], "");
  // A key that does not parse as a number gives all-empty rows, and an empty key gives exactly
  // EmptyInfoValues().
  const InfoValues bad = InfoPaneValues(store_, "abc", InfoMode::All);
  for (const auto& value : bad) EXPECT_EQ(value, "");
  EXPECT_EQ(InfoPaneValues(store_, "", InfoMode::All), EmptyInfoValues());
}

TEST(InfoPaneLabels, ThirtyThreeRowsWithProxyRows) {
  EXPECT_EQ(InfoRowLabel(0), "Target");
  EXPECT_EQ(InfoRowLabel(12), "Error");
  EXPECT_EQ(InfoRowLabel(13), "HTTP Proxy 1");
  EXPECT_EQ(InfoRowLabel(22), "HTTP Proxy 10");
  EXPECT_EQ(InfoRowLabel(23), "FTP Proxy 1");
  EXPECT_EQ(InfoRowLabel(32), "FTP Proxy 10");
  // Index 33 lies past the last proxy row, so it has no label.
  EXPECT_EQ(InfoRowLabel(33), "");
}

}  // namespace
}  // namespace halvoreen
