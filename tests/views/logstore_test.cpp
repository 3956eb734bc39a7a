/*
 * Tests the log store through a fixture that owns one LogStore, one allocated group, and a map
 * from job keys to view slot and URL. The store resolves each entry's job by calling a lookup
 * closure over that map. Entries pass AcceptForPosting before HandleEntry, as posting does.
 * Results are read back either as stored lines for a slot and connection or as view rows, and
 * every view-change callback is recorded so tests can check its kind and droppedFirst flag.
 * Separate tests cover line masking, group reuse and the job-store lookup adapter.
 */
#include "views/logstore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "store/jobstore.h"

namespace halvoreen {
namespace {

class LogStoreTest : public ::testing::Test {
 protected:
  // The change callback is installed before anything is posted, so every view change lands in
  // changes_, and job J is tied to the freshly allocated group, which GroupsAreReusedLowestFirst
  // expects to be 0.
  void SetUp() override {
    logs_.onViewChanged = [this](const LogViewChange& c) { changes_.push_back(c); };
    slot_ = logs_.AllocateGroup();
    jobs_["J"] = {slot_, "http://host/file"};
  }
  // An entry the filter rejects never reaches HandleEntry; the trailing T field appears after the
  // icon digit in each stored line, so level Error with text failed is stored as "3T failed".
  void Post(const std::string& level, const std::string& text, int value = 0,
            const std::string& job = "J") {
    LogEntry e{level, job, value, text, "T"};
    if (LogStore::AcceptForPosting(e)) logs_.HandleEntry(e, lookup_);
  }
  std::vector<std::string> Stored(int connection = 0) {
    // A null result, as for a connection that never logged, reads as an empty list.
    const LogStore::Lines* lines = logs_.StoredLines(slot_, connection);
    return lines ? std::vector<std::string>(lines->begin(), lines->end())
                 : std::vector<std::string>{};
  }
  // Rows are flattened as icon number, a bar, then caption, so an Error row reads "3|T on conn 1".
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (const LogViewRow& r : logs_.ViewRows())
      out.push_back(std::to_string(r.icon) + "|" + r.caption);
    return out;
  }

  LogStore logs_;
  int slot_ = -1;
  std::map<std::string, LogJobInfo> jobs_;
  // A key missing from the map yields a default LogJobInfo, and entries for such a key are
  // dropped, as EntriesWithoutViewSlotAreDropped checks.
  LogJobLookup lookup_ = [this](const std::string& key) {
    auto it = jobs_.find(key);
    return it == jobs_.end() ? LogJobInfo{} : it->second;
  };
  std::vector<LogViewChange> changes_;
};

// Levels are trimmed before the icon digit is chosen: Error 3, Info and unknown levels 2, ->> 1,
// <<- 0; CR LF and a lone CR both split text into separate stored lines.
TEST_F(LogStoreTest, IconsLevelsAndLineSplitting) {
  Post("Error ", "failed");
  Post(" Info", "two\r\nlines\r\n");
  Post("->> ", "got\rit\r\n");  // a lone CR ends a line too
  Post("<<- ", "sent");
  Post("Other", "x\r\n\r\n  \r\ny");  // blank lines are skipped
  EXPECT_EQ(Stored(), (std::vector<std::string>{"3T failed", "2T two", "2T lines", "1T got",
                                                "1T it", "0T sent", "2T x", "2T y"}));
}

TEST_F(LogStoreTest, ShortTextsWithoutLineEnd) {
  Post("Info", "x");  // one character: kept as is, then too short to be a line
  EXPECT_TRUE(Stored().empty());
  Post("Info", "ab");  // two characters get a line end
  EXPECT_EQ(Stored(), std::vector<std::string>{"2T ab"});
}

// Besides plain entries, the add and empty commands pass the filter, but an add command with a
// negative slot is refused like an entry with a negative value.
TEST_F(LogStoreTest, PostingDropsBlankTextsAndNegativeValues) {
  EXPECT_FALSE(LogStore::AcceptForPosting({"Info", "J", 0, " \r\n ", "T"}));
  EXPECT_FALSE(LogStore::AcceptForPosting({"Info", "J", -1, "text", "T"}));
  EXPECT_TRUE(LogStore::AcceptForPosting({"Info", "J", 0, "text", "T"}));
  EXPECT_TRUE(LogStore::AcceptForPosting(LogAddCommand(0)));
  EXPECT_TRUE(LogStore::AcceptForPosting(LogEmptyCommand()));
  EXPECT_FALSE(LogStore::AcceptForPosting(LogAddCommand(-1)));
}

TEST_F(LogStoreTest, EntriesWithoutViewSlotAreDropped) {
  // Slot slot_ + 1 has no allocated group, so this job is dropped just like the unknown one.
  jobs_["free"] = {slot_ + 1, "http://h/"};
  Post("Info", "no job", 0, "unknown");
  Post("Info", "free slot", 0, "free");
  EXPECT_TRUE(Stored().empty());
}

// Masking works per stored line: the PASS argument and both authorization values are hidden while
// USER and Host stay readable; indexes 3 and 4 follow the two FTP lines and the request line.
TEST_F(LogStoreTest, PasswordsAreMaskedInStoredLines) {
  Post("<<- ", "USER bob\r\nPASS secret\r\n");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"0T USER bob", "0T PASS ********"}));
  Post("<<- ",
       "GET / HTTP/1.1\r\nAuthorization: Basic Ym9iOnNlY3JldA==\r\n"
       "Proxy-Authorization: Basic YTpi\r\nHost: h\r\n");
  EXPECT_EQ(Stored()[3], "0T Authorization: Basic ********");
  EXPECT_EQ(Stored()[4], "0T Proxy-Authorization: Basic ********");
}

// Keywords match without regard to case; a PASS prefix is written back as uppercase PASS, while a
// header keeps its own spelling. After Authorization the first word is kept as the scheme when
// more text follows, otherwise everything after the colon is hidden. Nothing changes for an empty
// value or a header name that merely ends in Authorization.
TEST(MaskLogLine, HidesCredentialsOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"PASS secret", "PASS ********"},
           {"pass x", "PASS ********"},
           {"PASSWORD", "PASS ********"},
           {"PAS", "PAS"},
           {"USER bob", "USER bob"},
           {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic ********"},
           {"authorization:Bearer  abc.def", "authorization:Bearer ********"},
           {"PROXY-AUTHORIZATION: Digest username=\"u\", response=\"r\"",
            "PROXY-AUTHORIZATION: Digest ********"},
           {"Authorization: dXNlcjpwYXNz", "Authorization: ********"},
           {"Authorization:", "Authorization:"},
           {"X-Authorization: a b", "X-Authorization: a b"},
           {"Host: h", "Host: h"}}) {
    EXPECT_EQ(MaskLogLine(c.in), c.out) << c.in;
  }
}

// A received reply is stored only up to its Content-Range or Content-Length line, matched without
// regard to case. With both present the Range line, sixth here, ends it even though the Length
// line comes third, so six lines are kept.
TEST_F(LogStoreTest, ReplyIsLoggedUpToItsEndMark) {
  std::string reply;
  for (int i = 1; i <= 10; ++i)
    reply += (i == 6 ? "content-RANGE: bytes 0-9/10" : "H" + std::to_string(i)) + "\r\n";
  reply.replace(reply.find("H3"), 2, "Content-Length: 10");  // Range wins over Length
  Post("->> ", reply);
  ASSERT_EQ(Stored().size(), 6u);
  EXPECT_EQ(Stored().back(), "1T content-RANGE: bytes 0-9/10");

  Post("->> ", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 5\r\nServer: x\r\n", 1);
  EXPECT_EQ(Stored(1), (std::vector<std::string>{"1T HTTP/1.1 200 OK", "1T CONTENT-LENGTH: 5"}));
}

// After 102 posts the store and view keep 101 lines, one over the limit of 100, by dropping the
// oldest; the 102nd recorded change is the first to report droppedFirst.
TEST_F(LogStoreTest, ListKeepsAtMostOneMoreThanTheLimit) {
  logs_.SetCurrentJob("J");
  for (int i = 1; i <= 102; ++i) Post("Info", "line " + std::to_string(i));
  std::vector<std::string> stored = Stored();
  ASSERT_EQ(stored.size(), 101u);
  EXPECT_EQ(stored.front(), "2T line 2");
  EXPECT_EQ(stored.back(), "2T line 102");
  ASSERT_EQ(logs_.ViewRows().size(), 101u);
  EXPECT_EQ(logs_.ViewRows().front().caption, "T line 2");
  EXPECT_FALSE(changes_[100].droppedFirst);
  EXPECT_TRUE(changes_[101].droppedFirst);
}

// DInfo with nothing stored adds nothing; once a line exists it overwrites the last stored line
// and view row, keeps icon digit 2 and is reported as ReplacedLast.
TEST_F(LogStoreTest, DInfoReplacesTheLastLine) {
  Post("DInfo", "nothing to replace");
  EXPECT_TRUE(Stored().empty());
  logs_.SetCurrentJob("J");
  Post("Info", "Create File...");
  Post("DInfo", "1 MB");
  Post("DInfo", "2 MB");
  EXPECT_EQ(Stored(), std::vector<std::string>{"2T 2 MB"});
  EXPECT_EQ(Shown(), std::vector<std::string>{"2|T 2 MB"});
  EXPECT_EQ(changes_.back().kind, LogViewChange::ReplacedLast);
}

TEST_F(LogStoreTest, EncipheredLinkHidesTheServerDialogue) {
  jobs_["J"].url = "QVD://0123ABCD";
  Post("->> ", "220 Welcome\r\n");
  Post("->> ", "530 Login incorrect.\r\n");
  Post("->> ", "421 Too many users\r\n");
  Post("Error", "Socket error");
  Post("DInfo", "Detail");  // DInfo keeps its text and replaces the last line
  EXPECT_EQ(Stored(), (std::vector<std::string>{"2T Running", "2T 530 Login incorrect.",
                                                "2T Can' t connect to host",
                                                "1T 421 Too many users", "2T Detail"}));
  Post("<<- ", "PASS secret");
  EXPECT_EQ(Stored().back(), "2T Running");
}

TEST_F(LogStoreTest, ViewFollowsCurrentJobAndConnection) {
  // Stored before any job is on view, so it only shows later when the view is refilled.
  Post("Info", "before view");
  logs_.SetCurrentJob("J");
  logs_.SetLogConnection(1);
  Post("Info", "on conn 0");
  Post("Error", "on conn 1", 11);  // connection index 11 is connection 1 of job slot 1
  EXPECT_EQ(Shown(), std::vector<std::string>{"3|T on conn 1"});
  EXPECT_EQ(changes_.back().kind, LogViewChange::Appended);

  // A connection that never ran shows an empty list.
  logs_.SetLogConnection(3);
  // An add command refills the rows from the slot's stored lines for the selected connection and
  // is reported as Refilled even when that leaves the list empty.
  logs_.HandleEntry(LogAddCommand(slot_), lookup_);
  EXPECT_TRUE(logs_.ViewRows().empty());
  EXPECT_EQ(changes_.back().kind, LogViewChange::Refilled);

  logs_.SetLogConnection(0);
  logs_.HandleEntry(LogAddCommand(slot_), lookup_);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"2|T before view", "2|T on conn 0"}));
  logs_.HandleEntry(LogAddCommand(-1), lookup_);  // no job: the list stays
  EXPECT_EQ(logs_.ViewRows().size(), 2u);
  // Each copied caption is preceded by CR LF, so the copied text begins with a line break.
  EXPECT_EQ(logs_.CopyLogText({1, 0, 7}), "\r\nT before view\r\nT on conn 0");

  logs_.HandleEntry(LogEmptyCommand(), lookup_);
  EXPECT_TRUE(logs_.ViewRows().empty());
  EXPECT_EQ(changes_.back().kind, LogViewChange::Cleared);
}

// The 300-character text is stored whole, but the row built by an add command keeps 254
// characters: the T and a space plus 252 of the text; job other keeps J off view while posting.
TEST_F(LogStoreTest, AddShowsAtMost254CharactersOfAStoredLine) {
  logs_.SetCurrentJob("other");
  Post("Info", std::string(300, 'a'));
  logs_.HandleEntry(LogAddCommand(slot_), lookup_);
  ASSERT_EQ(logs_.ViewRows().size(), 1u);
  EXPECT_EQ(logs_.ViewRows()[0].icon, 2);
  EXPECT_EQ(logs_.ViewRows()[0].caption, "T " + std::string(252, 'a'));
}

// Both connections 0 and 5 are cleared, and the view rows too, since J is the job on view.
TEST_F(LogStoreTest, StartingAJobEmptiesItsLogs) {
  logs_.SetCurrentJob("J");
  Post("Info", "old run");
  Post("Info", "old run", 5);
  logs_.EmptyJobLogs(slot_, "J");
  EXPECT_TRUE(Stored(0).empty());
  EXPECT_TRUE(Stored(5).empty());
  EXPECT_TRUE(logs_.ViewRows().empty());
}

// The lowest free group number is handed out, so a released 1 returns before 3; after Reset one
// group exists and it is not in use.
TEST_F(LogStoreTest, GroupsAreReusedLowestFirst) {
  EXPECT_EQ(slot_, 0);  // the one free group that a reset leaves
  EXPECT_EQ(logs_.AllocateGroup(), 1);
  EXPECT_EQ(logs_.AllocateGroup(), 2);
  logs_.ReleaseGroup(1);
  EXPECT_EQ(logs_.StoredLines(1, 0), nullptr);
  EXPECT_EQ(logs_.AllocateGroup(), 1);
  logs_.Reset();
  EXPECT_EQ(logs_.GroupCount(), 1);
  EXPECT_FALSE(logs_.HasGroup(0));
}

// LogoNum and URL are read from the job store; a LogoNum that is not a number, or a job that has
// none, gives -1.
TEST(JobStoreLogLookup, ReadsSlotAndUrl) {
  std::atomic<bool> stopAll{false};
  JobStore store(stopAll);
  store.WriteJobValue("1", "LogoNum", "4");
  store.WriteJobValue("1", "URL", "ftp://h/f");
  store.WriteJobValue("2", "LogoNum", "abc");
  LogJobLookup lookup = JobStoreLogLookup(store);
  EXPECT_EQ(lookup("1").logoNum, 4);
  EXPECT_EQ(lookup("1").url, "ftp://h/f");
  EXPECT_EQ(lookup("2").logoNum, -1);
  EXPECT_EQ(lookup("3").logoNum, -1);
}

}  // namespace
}  // namespace halvoreen

namespace halvoreen {
namespace {

// Whole texts are masked too: besides PASS lines and authorization headers, the password of a
// user:password@ URL is hidden while user, host and port stay, and an @ inside a path is left
// alone.
TEST(MaskLogTextTest, PasswordsInEveryFormAreHidden) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"USER bob\r\nPASS hunter2\r\n", "USER bob\r\nPASS ********\r\n"},
      {"GET ftp://bob:hunter2@h:21/a.zip HTTP/1.1\r\n",
       "GET ftp://bob:********@h:21/a.zip HTTP/1.1\r\n"},
      {"Proxy-Authorization: Basic Ym9iOmh1bnRlcjI=\r\nHost: h\r\n",
       "Proxy-Authorization: Basic ********\r\nHost: h\r\n"},
      {"see http://h/a@b:c", "see http://h/a@b:c"},
      {"plain text", "plain text"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskLogText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace halvoreen
