#include "views/batchlist.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

int PlainCompare(const std::string& a, const std::string& b) { return a.compare(b); }

TEST(BatchListParts, HostFileNameAndSuffixOfAnAddress) {
  struct Case {
    const char* address;
    const char* host;
    const char* file;
    const char* suffix;
  };
  const Case cases[] = {
      {"http://h.example/pub/archive.tar.gz", "h.example", "archive.tar.gz", "gz"},
      {"http://h/setup.backup", "h", "setup.backup", ""},
      {"ftp://user:pw@files.example:2121/a/b/photo.jpeg?x=1#top", "files.example", "photo.jpeg",
       "jpeg"},
      {"http://h/dir/", "h", "", ""},
      {"http://h", "h", "", ""},
      {"http://h/README", "h", "README", ""},
      {"http://h/make", "h", "make", "make"},
      {"http://h/file.", "h", "file.", ""},
      {"HTTP://[::1]:8080/x.iso", "::1", "x.iso", "iso"},
      {"https://h/q?file=/a/b.zip", "h", "q", "q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UriHost(c.address), c.host) << c.address;
    EXPECT_EQ(UriFileName(c.address), c.file) << c.address;
    EXPECT_EQ(FileSuffix(UriFileName(c.address)), c.suffix) << c.address;
  }
}

class BatchListTest : public ::testing::Test {
 protected:
  // Four addresses on three hosts, one a prefix of another, with suffixes zip, iso and none.
  BatchListTest() : list_(true) {
    list_.Fill({"http://a.example/x/one.zip", "http://a.example/two.iso", "",
                "http://a.example.net/three.zip", "http://b.example/setup.backup"},
               {"c1", "c2", "c-empty", "c3"}, "All Host", "All Suffix");
  }
  std::vector<std::string> Column(int c) const {
    std::vector<std::string> out;
    for (const BatchRow& r : list_.rows()) out.push_back(r.texts[c]);
    return out;
  }
  std::vector<bool> Ticks() const {
    std::vector<bool> out;
    for (const BatchRow& r : list_.rows()) out.push_back(r.ticked);
    return out;
  }
  static std::vector<std::string> Captions(const std::vector<FilterEntry>& list) {
    std::vector<std::string> out;
    for (const FilterEntry& e : list) out.push_back(e.caption);
    return out;
  }
  static std::vector<bool> Ticks(const std::vector<FilterEntry>& list) {
    std::vector<bool> out;
    for (const FilterEntry& e : list) out.push_back(e.ticked);
    return out;
  }
  BatchList list_;
};

TEST_F(BatchListTest, FillMakesRowsAndFilterEntries) {
  using S = std::vector<std::string>;
  EXPECT_EQ(Column(kBatchCaption), (S{"one.zip", "two.iso", "three.zip", "setup.backup"}));
  EXPECT_EQ(Column(kBatchSuffix), (S{"zip", "iso", "zip", ""}));
  // The empty address is left out, and its comment with it.
  EXPECT_EQ(Column(kBatchComment), (S{"c1", "c2", "c3", ""}));
  EXPECT_EQ(Column(kBatchHost), (S{"a.example", "a.example", "a.example.net", "b.example"}));
  EXPECT_EQ(Column(kBatchUrl)[3], "http://b.example/setup.backup");
  // "a.example.net" is listed: "a.example" does not begin with it. An empty suffix matches
  // "All Suffix" and is not listed.
  EXPECT_EQ(Captions(list_.hosts()), (S{"All Host", "a.example", "a.example.net", "b.example"}));
  EXPECT_EQ(Captions(list_.suffixes()), (S{"All Suffix", "zip", "iso"}));
  EXPECT_EQ(Ticks(), std::vector<bool>(4, false));

  // A host that is a prefix of one listed before is not listed again, and follows that entry.
  BatchList prefix(true);
  prefix.Fill({"http://files.example.org/a.zip", "http://files.example/b.zip"}, {}, "All Host",
              "All Suffix");
  EXPECT_EQ(Captions(prefix.hosts()), (S{"All Host", "files.example.org"}));
  prefix.SuffixChanged(0, true);
  prefix.HostChanged(1, true);
  EXPECT_TRUE(prefix.rows()[1].ticked);
}

TEST_F(BatchListTest, FilterTickRules) {
  // "All Host" and one suffix: exactly the rows with that suffix.
  list_.HostChanged(0, true);
  EXPECT_EQ(Ticks(list_.hosts()), std::vector<bool>(4, true));
  list_.SuffixChanged(1, true);  // zip
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true, false}));
  // Unticking one host unticks "All Host" and that host's rows only.
  list_.HostChanged(1, false);  // a.example
  EXPECT_EQ(Ticks(list_.hosts()), (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, true, false}));
  // Unticking the first entry changes no other entry.
  list_.SuffixChanged(0, true);
  list_.SuffixChanged(0, false);
  EXPECT_EQ(Ticks(list_.suffixes()), (std::vector<bool>{false, true, true}));
  // setup.backup has no suffix: "All Suffix" governs it, now unticked.
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, true, false}));
  list_.SuffixChanged(0, true);
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, true, true}));
  // A tick set by hand lasts until the next filter change, even a mere selection.
  list_.SetRowTicked(0, true);
  EXPECT_TRUE(list_.rows()[0].ticked);
  list_.HostChanged(2, true);
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, true, true}));
}

TEST_F(BatchListTest, EntriesAndSortingShareTheSortState) {
  list_.HostChanged(0, true);
  list_.SuffixChanged(1, true);
  std::vector<BatchEntry> entries = list_.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].address, "http://a.example/x/one.zip");
  EXPECT_EQ(entries[0].comment, "c1");
  EXPECT_TRUE(entries[1].skipped);
  EXPECT_FALSE(entries[2].skipped);
  EXPECT_TRUE(entries[3].skipped);

  SortState state;  // column 0, descending
  list_.SortByColumn(state, 0, PlainCompare);
  EXPECT_TRUE(state.ascending);  // the same column flips the direction
  EXPECT_EQ(Column(kBatchCaption),
            (std::vector<std::string>{"one.zip", "setup.backup", "three.zip", "two.iso"}));
  list_.SortByColumn(state, kBatchHost, PlainCompare);  // another column keeps it
  EXPECT_EQ(state.column, kBatchHost);
  EXPECT_TRUE(state.ascending);
  EXPECT_EQ(Column(kBatchCaption),
            (std::vector<std::string>{"one.zip", "two.iso", "three.zip", "setup.backup"}));
  list_.SortByColumn(state, kBatchHost, PlainCompare);
  EXPECT_EQ(Column(kBatchHost).front(), "b.example");
  // Ticks travel with their rows.
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, true, true, false}));

  BatchList sequence(false);
  sequence.AppendAddresses({"http://h/1", "http://h/2"});
  sequence.AppendAddresses({"http://h/1"});
  ASSERT_EQ(sequence.Entries().size(), 3u);
  EXPECT_EQ(sequence.Entries()[2].address, "http://h/1");
  EXPECT_FALSE(sequence.Entries()[2].skipped);
  sequence.Clear();
  EXPECT_EQ(sequence.RowCount(), 0);
}

}  // namespace
}  // namespace halvoreen
