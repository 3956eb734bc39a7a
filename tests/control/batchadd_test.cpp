/*
 * Checks how a batch of typed or imported addresses becomes jobs. CheckBatchAddress judges one
 * address against the addresses already stored. BatchCommit walks the entries slice by slice
 * through Step, writes one record per accepted address into the JobStore under a key counted from
 * a base, and adds a Stop row to JobRows. ChooseBatchBaseKey moves that base past keys already in
 * use. The fixture fixes the settings every record copies and reads records back deciphered, with
 * their keys in written order.
 */
#include "control/batchadd.h"

#include <gtest/gtest.h>

#include <atomic>

#include "store/cipher.h"
#include "store/inidocument.h"
#include "store/jobstore.h"
#include "store/listfile.h"
#include "store/settings.h"
#include "views/jobrows.h"
#include "views/logstore.h"

namespace halvoreen {
namespace {

using Record = std::vector<std::pair<std::string, std::string>>;
using namespace std::string_literals;

// The first key a batch tries: each entry takes this base plus its position in the batch, so
// entries 0, 2 and 6 get the keys ending 000, 002 and 006.
constexpr char kBase[] = "452925000000000";

class BatchAddTest : public ::testing::Test {
 protected:
  std::string Existing(const std::string& key, const std::string& url) {
    store_.AddJob(key);
    store_.WriteJobValue(key, "URL", url);
    return key;
  }
  // Proxies 0 to 9 are "H0" to "H9" and 10 to 19 are "Direct Connection"; in a record they appear
  // as ProxyHttp0..9 and ProxyFtp0..9, so the first ten serve HTTP and the last ten FTP.
  BatchJobSettings Defaults() {
    std::array<std::string, 20> proxies;
    for (int i = 0; i < 20; ++i)
      proxies[i] = i < 10 ? "H" + std::to_string(i) : "Direct Connection";
    Settings s;
    s.MaxSplit = 4;
    s.Priority = 2;
    s.Timeout = 45;
    s.Delay = 3;
    s.Buffer = 4096;
    s.HttpUserAgent = "Agent/1";
    s.atonce = "0";
    return BatchSettingsFrom(s, "/dl", "http://ref/page", proxies);
  }
  // Runs the whole commit in slices of two rows.
  BatchCommit Commit(std::vector<BatchEntry> entries) {
    // Step returns true once every entry has been handled; steps counts the calls that returned
    // false.
    BatchCommit commit(store_, rows_, Defaults(), std::move(entries), kBase);
    int resets = 0;
    rows_.onRowsReset = [&resets] { ++resets; };
    size_t steps = 0;
    while (!commit.Step(2)) ++steps;
    // Each slice may reset the rows once, so the resets can number at most the unfinished calls
    // plus the final one.
    EXPECT_LE(resets, static_cast<int>(steps) + 1);  // one announcement per slice at most
    rows_.onRowsReset = nullptr;
    return commit;
  }
  static std::vector<BatchEntry> Addresses(std::initializer_list<const char*> list) {
    std::vector<BatchEntry> out;
    for (const char* a : list) out.push_back({a, "", false});
    return out;
  }
  // Reads the serialized store rather than ReadJobValue so the comparison sees every key of the
  // record in the order it was written, each value deciphered with kJobValueKey.
  Record RecordOf(const std::string& jobKey) {
    Record out;
    const IniDocument doc = IniDocument::Parse(store_.SerializeForTest());
    for (const IniDocument::Entry& e : doc.Entries(jobKey))
      out.emplace_back(e.key, DecipherValue(e.value, kJobValueKey));
    return out;
  }

  std::atomic<bool> stopAll_{false};
  JobStore store_{stopAll_};
  LogStore logs_;
  JobRows rows_{logs_};
};

// Job "2" has no URL, so its stored address is empty and matches none of the cases below.
TEST(BatchAddressCheck, GrammarLinksAndDuplicates) {
  std::atomic<bool> stopAll{false};
  JobStore store(stopAll);
  store.AddJob("1");
  store.WriteJobValue("1", "URL", "http://h/have.zip");
  store.AddJob("2");  // listed without a record: an empty address
  const StoredAddresses stored(store);
  struct Case {
    const char* address;
    AddressProblem problem;
  };
  const Case cases[] = {
      {"http://h/img.jpg", AddressProblem::kNone},
      {"https://h/img.jpg", AddressProblem::kNone},
      {"FTP://h/a.bin", AddressProblem::kNone},
      {"HTTP://h/img.jpg", AddressProblem::kBadTargetUrl},
      {"http://h/", AddressProblem::kBadTargetUrl},  // no file name
      {"http://h", AddressProblem::kBadTargetUrl},
      {"qvd://0011AABB", AddressProblem::kBadTargetUrl},
      {"gopher://h/a", AddressProblem::kBadTargetUrl},
      {"http://h/have.zip", AddressProblem::kDuplicateUrl},
      {"http://h/HAVE.zip", AddressProblem::kNone},  // the test is exact
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckBatchAddress(c.address, stored).problem, c.problem) << c.address;
  // Parsing also fills defaults: the typed port is kept, an ftp address without credentials gets
  // the user "anonymous", and an http address without a port gets "80".
  const ParsedAddress p = CheckBatchAddress("ftp://h:2121/d/a.bin", stored);
  EXPECT_EQ(p.parts.port, "2121");
  EXPECT_EQ(p.parts.user, "anonymous");
  EXPECT_EQ(CheckBatchAddress("http://h/x.zip", stored).parts.port, "80");
}

TEST_F(BatchAddTest, EveryKeyInOrder) {
  const BatchCommit commit = Commit({{"ftp://u:p@f.example:2121/pub/a.bin", "a comment", false}});
  ASSERT_EQ(commit.added(), std::vector<std::string>{kBase});
  // General keys come first; "/dl" gains a trailing slash in Localpath, and the entry's comment is
  // stored as "note".
  Record expected = {{"LogoNum", "0"},
                     {"JobNameAddr", "1"},
                     {"URL", "ftp://u:p@f.example:2121/pub/a.bin"},
                     {"LocalFile", ""},
                     {"Localfilename", ""},
                     {"Localpath", "/dl/"},
                     {"note", "a comment"},
                     {"split", "4"},
                     {"Priority", "2"},
                     {"atonce", "1"},
                     {"Timeout", "45"},
                     {"Delay", "3"},
                     {"Buffer", "4096"},
                     {"HttpReferer", "http://ref/page"},
                     {"HttpUserAgent", "Agent/1"}};
  // Then nine keys for each of the ten connections, in connection order, each split from the
  // address into server, port, user, password, path and file name.
  for (int n = 0; n < 10; ++n) {
    const std::string k = std::to_string(n);
    for (const auto& e : Record{{"ProxyHttp" + k, "H" + k},
                                {"ProxyFtp" + k, "Direct Connection"},
                                {"URL" + k, "ftp://u:p@f.example:2121/pub/a.bin"},
                                {"Server" + k, "f.example"},
                                {"Port" + k, "2121"},
                                {"username" + k, "u"},
                                {"password" + k, "p"},
                                {"serverpath" + k, "/pub/"},
                                {"serverfilename" + k, "a.bin"}})
      expected.push_back(e);
  }
  // Phase is written last, as "0".
  expected.emplace_back("Phase", "0");
  EXPECT_EQ(RecordOf(kBase), expected);
  EXPECT_EQ(store_.ListJobs(), std::vector<std::string>{kBase});
  ASSERT_EQ(rows_.RowCount(), 1);
  // A new job's row starts in the Stop state, and lastRow is the index of the last row added.
  EXPECT_EQ(rows_.Rows()[0].state, kStateStop);
  EXPECT_EQ(rows_.Rows()[0].caption, "Stop");
  EXPECT_EQ(rows_.Rows()[0].texts[kColTarget], "ftp://u:p@f.example:2121/pub/a.bin");
  EXPECT_EQ(commit.lastRow(), 0);
}

TEST_F(BatchAddTest, RefusedSkippedAndRepeatedRowsLeaveGapsInTheKeys) {
  Existing("100", "http://h/3.jpg");
  // Every entry uses up its position even when it adds nothing, so the keys of the three added
  // jobs are base+0, base+2 and base+6, and position ends at 7, the number of entries.
  const BatchCommit commit = Commit({{"http://h/1.jpg", "", false},
                                     {"http://h/", "", false},  // refused
                                     {"http://h/2.jpg", "", false},
                                     {"http://h/1.jpg", "", false},  // added earlier in this "OK"
                                     {"http://h/3.jpg", "", false},  // already a job
                                     {"http://h/4.jpg", "", true},   // unticked
                                     {" http://h/5.jpg ", "", false}});  // taken trimmed
  EXPECT_EQ(commit.added(),
            (std::vector<std::string>{"452925000000000", "452925000000002", "452925000000006"}));
  EXPECT_EQ(store_.ListJobs(), (std::vector<std::string>{"100", "452925000000000",
                                                         "452925000000002", "452925000000006"}));
  EXPECT_EQ(store_.ReadJobValue("452925000000006", "URL", ""), "http://h/5.jpg");
  EXPECT_EQ(rows_.RowCount(), 3);
  EXPECT_EQ(commit.lastRow(), 2);
  EXPECT_EQ(commit.position(), 7u);
  EXPECT_TRUE(commit.done());
}

// An imported address list: lines whose address holds a line break (NUL raw, CR or LF
// percent-encoded in ftp:// addresses, which the FTP worker decodes) are never added.
TEST_F(BatchAddTest, ImportedAddressesWithLineBreaksAreNotAdded) {
  // The "s" suffix keeps the raw NUL inside the string. ImportableAddresses still returns all six
  // lines, so the commit is what drops the four with a break. In the http address the escapes are
  // kept as they are, as part of a name.
  const std::string list =
      "ftp://h/file.bin%0d%0aDELE%20victim\r\n"
      "ftp://anonymous%0aDELE%20victim:pw@h/a.bin\n"
      "ftp://h/pub%0D%0A/b.bin\n"
      "http://h/c.bin\0X-Injected: yes\n"s
      "ftp://h/d.bin\n"
      "http://h/e%0d%0a.bin\n";  // sent with its escapes: only a name
  std::vector<BatchEntry> entries;
  for (const std::string& address : ImportableAddresses(list))
    entries.push_back({address, "", false});
  ASSERT_EQ(entries.size(), 6u);
  const BatchCommit commit = Commit(entries);
  ASSERT_EQ(commit.added().size(), 2u);
  EXPECT_EQ(store_.ReadJobValue(commit.added()[0], "URL", ""), "ftp://h/d.bin");
  EXPECT_EQ(store_.ReadJobValue(commit.added()[1], "URL", ""), "http://h/e%0d%0a.bin");
}

TEST_F(BatchAddTest, ABatchNeverTakesTheKeyOfAJob) {
  // An existing job at base+1 would meet the second entry, so the base moves to base+2 and the
  // three addresses take the keys from 002 to 004.
  Existing("452925000000001", "http://h/old.jpg");
  const BatchCommit commit =
      Commit(Addresses({"http://h/a.jpg", "http://h/b.jpg", "http://h/c.jpg"}));
  EXPECT_EQ(commit.baseKey(), "452925000000002");
  EXPECT_EQ(store_.ReadJobValue("452925000000001", "URL", ""), "http://h/old.jpg");
  EXPECT_EQ(store_.ReadJobValue("452925000000004", "URL", ""), "http://h/c.jpg");
  auto isJob = [](const std::string& k) { return k == "10" || k == "13" || k == "16"; };
  // With jobs at 10, 13 and 16, every start from 10 to 16 has a job among its three keys; 17 is
  // the first free run of three. A count of zero needs no key, so 10 stays.
  EXPECT_EQ(ChooseBatchBaseKey("10", 3, isJob), "17");
  EXPECT_EQ(ChooseBatchBaseKey("10", 0, isJob), "10");
}

TEST_F(BatchAddTest, JobsAddedBetweenSlicesCountAsExisting) {
  BatchCommit commit(store_, rows_, Defaults(), Addresses({"http://h/a.jpg", "http://h/b.jpg"}),
                     kBase);
  EXPECT_FALSE(commit.Step(1));
  // The second step sees this job and skips b as a duplicate, so stored addresses are checked when
  // each slice runs, not when the commit is built.
  Existing("200", "http://h/b.jpg");  // another hand-off in between
  EXPECT_TRUE(commit.Step(1));
  EXPECT_EQ(commit.added(), std::vector<std::string>{kBase});
}

TEST_F(BatchAddTest, NothingToAdd) {
  const BatchCommit empty = Commit({});
  EXPECT_TRUE(empty.added().empty());
  // With no entries no row is added, and lastRow reports -1.
  EXPECT_EQ(empty.lastRow(), -1);
  const BatchCommit unticked = Commit({{"http://h/a", "", true}, {"http://h/b", "", true}});
  EXPECT_TRUE(unticked.added().empty());
  EXPECT_TRUE(store_.ListJobs().empty());
}

}  // namespace
}  // namespace halvoreen
