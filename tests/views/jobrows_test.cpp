/*
 * Tests JobRows, the list-view model built from a JobStore. LoadJobList makes one row per job in
 * index order, gives each a view slot stored as LogoNum and a fresh handle stored as JobNameAddr,
 * and FindRow finds a row only when the job's stored handle matches. Further tests cover state
 * captions, progress texts, sorting, slot reuse through the hooks and LogStore groups,
 * retranslation, and a lazily loaded file whose flushed output must match that of a fully read
 * store.
 */
#include "views/jobrows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "store/cipher.h"
#include "store/inidocument.h"
#include "store/jobstore.h"
#include "store/translation.h"
#include "tests/support/sandbox.h"
#include "views/logstore.h"

namespace halvoreen {
namespace {

// Byte-wise text order, so sizes sort as strings rather than as numbers.
int PlainCompare(const std::string& a, const std::string& b) { return a.compare(b); }

class JobRowsTest : public ::testing::Test {
 protected:
  // Registers the key before writing values; the map orders the writes by value name.
  void AddJob(const std::string& key, std::map<std::string, std::string> values) {
    store_.AddJob(key);
    for (const auto& [k, v] : values) store_.WriteJobValue(key, k, v);
  }
  std::string Value(const std::string& key, const std::string& name) {
    // "<absent>" is the default, so a missing value is told apart from an empty one.
    return store_.ReadJobValue(key, name, "<absent>");
  }
  const JobRow& RowOf(const std::string& key) {
    // at() throws when FindRow returns -1, so looking up a row that is not there fails the test
    // instead of reading out of range.
    return rows_.Rows().at(rows_.FindRow(store_, key));
  }

  // The flag the store is built with; the SetJobState test sets it to make the store stop
  // answering.
  std::atomic<bool> stopAll_{false};
  JobStore store_{stopAll_};
  LogStore logs_;
  // Declared after logs_, so the LogStore exists when rows_ is built with a reference to it.
  JobRows rows_{logs_};
};

TEST_F(JobRowsTest, LoadBuildsRowsFromTheStore) {
  AddJob("100",
         {{"URL", "http://h/a"}, {"size", "1048576"}, {"currsize", "524288"}, {"Phase", "4"}});
  AddJob("200", {{"URL", "http://h/b"}});
  // Phase "x" is no number, so job 300 shows as stopped; 4999999999 of 5000000000 gives 99%, not
  // 100%.
  AddJob("300", {{"size", "5000000000"}, {"currsize", "4999999999"}, {"Phase", "x"}});
  rows_.LoadJobList(store_);

  ASSERT_EQ(rows_.RowCount(), 3);
  struct Want {
    const char* key;
    int state;
    const char* caption;
    const char *target, *size, *ratio;
  };
  for (const Want& w :
       std::initializer_list<Want>{{"100", 4, "Done", "http://h/a", "1,048,576", "50%"},
                                   {"200", 0, "Stop", "http://h/b", "", "0%"},
                                   {"300", 0, "Stop", "", "5,000,000,000", "99%"}}) {
    const JobRow& row = RowOf(w.key);
    EXPECT_EQ(row.jobKey, w.key);
    EXPECT_EQ(row.state, w.state) << w.key;
    EXPECT_EQ(row.caption, w.caption) << w.key;
    EXPECT_EQ(row.texts[kColTarget], w.target) << w.key;
    // Job 200 has no size, so its size text is empty and its ratio 0%.
    EXPECT_EQ(row.texts[kColSize], w.size) << w.key;
    EXPECT_EQ(row.texts[kColRatio], w.ratio) << w.key;
    EXPECT_EQ(row.texts[kColBps], "");
    EXPECT_EQ(row.texts[kColTimeLeft], "");
  }
  // Rows in index order, slots handed out from 0, distinct non-zero handles.
  EXPECT_EQ(rows_.Rows()[0].jobKey, "100");
  EXPECT_EQ(rows_.Rows()[2].jobKey, "300");
  EXPECT_EQ(Value("100", "LogoNum"), "0");
  EXPECT_EQ(Value("200", "LogoNum"), "1");
  EXPECT_EQ(Value("300", "LogoNum"), "2");
  EXPECT_NE(Value("100", "JobNameAddr"), Value("200", "JobNameAddr"));
  EXPECT_NE(Value("100", "JobNameAddr"), "0");
}

TEST_F(JobRowsTest, OnlyPhaseFourSurvivesARestart) {
  // A stored phase of 1 to 3 (or any damage) must not show a job "Loading", "Pause" or "Wait"
  // that nothing runs.
  const struct {
    const char* phase;
    int state;
  } cases[] = {{"0", kStateStop},  {"1", kStateStop}, {"2", kStateStop},
               {"3", kStateStop},  {"4", kStateDone}, {"5", kStateStop},
               {"-1", kStateStop}, {"x", kStateStop}, {"", kStateStop}};
  int n = 0;
  // Keys 1 to 9 follow case order, so the second loop finds each case's row by the same counter.
  for (const auto& c : cases) AddJob(std::to_string(++n), {{"Phase", c.phase}});
  rows_.LoadJobList(store_);
  n = 0;
  for (const auto& c : cases) {
    const JobRow& row = RowOf(std::to_string(++n));
    EXPECT_EQ(row.state, c.state) << "Phase " << c.phase;
    EXPECT_EQ(row.caption, *StateCaption(c.state)) << "Phase " << c.phase;
  }
}

TEST_F(JobRowsTest, SlotsAndHooksAtLoadDeleteAndAdd) {
  std::vector<int> released;
  int resets = 0;
  // The first hook counts resets and the second records released slots.
  rows_.SetHooks({[&] { ++resets; }, [&](int slot) { released.push_back(slot); }});
  AddJob("1", {{"size", "10"}});
  AddJob("2", {});
  AddJob("3", {{"size", "0"}});
  rows_.LoadJobList(store_);
  EXPECT_EQ(resets, 1);

  // Deleting the job of slot 1 and adding a new one reuses slot 1; the others stay.
  store_.RemoveJob("2");
  // Releasing slot 1 calls the release hook and drops log group 1, while groups 0 and 2 stay.
  rows_.ReleaseLogoNum(1);
  ASSERT_TRUE(rows_.RemoveRow("2"));
  EXPECT_EQ(released, std::vector<int>{1});
  EXPECT_TRUE(logs_.HasGroup(0));
  EXPECT_FALSE(logs_.HasGroup(1));
  EXPECT_TRUE(logs_.HasGroup(2));
  // AddRow fills the target from the given address; the other four columns start empty and the
  // state is Stop.
  const int index = rows_.AddRow(store_, "4", "http://h/new");
  EXPECT_EQ(Value("4", "LogoNum"), "1");
  EXPECT_EQ(rows_.FindRow(store_, "4"), index);
  EXPECT_EQ(rows_.Rows()[index].texts,
            (std::array<std::string, 5>{"http://h/new", "", "", "", ""}));
  EXPECT_EQ(rows_.Rows()[index].caption, "Stop");
  store_.WriteJobValue("5", "URL", "ftp://h/f");
  EXPECT_EQ(rows_.Rows()[rows_.AddRow(store_, "5")].texts[kColTarget], "ftp://h/f");
  // With slots 0, 1 and 2 held by jobs 1, 4 and 3, job 5 gets 3.
  EXPECT_EQ(Value("5", "LogoNum"), "3");  // no free group left: appended

  // A reload starts the slots and rows afresh, with handles not used before in this run.
  const std::string oldHandle = Value("1", "JobNameAddr");
  rows_.LoadJobList(store_);
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(Value("1", "LogoNum"), "0");
  EXPECT_NE(Value("1", "JobNameAddr"), oldHandle);
  EXPECT_EQ(rows_.FindRow(store_, "1"), 0);
  rows_.ReleaseLogoNum(-1);  // a job without slot: nothing
  EXPECT_EQ(released, std::vector<int>{1});
}

TEST_F(JobRowsTest, FindRowNeedsAMatchingHandle) {
  AddJob("1", {});
  rows_.LoadJobList(store_);
  EXPECT_EQ(rows_.FindRow(store_, "1"), 0);
  // An empty, non-numeric, zero or never-issued handle each fails the match, though the key
  // exists.
  for (const char* handle : {"", "abc", "0", "999"}) {
    store_.WriteJobValue("1", "JobNameAddr", handle);
    EXPECT_EQ(rows_.FindRow(store_, "1"), -1) << handle;
  }
  EXPECT_EQ(rows_.FindRow(store_, "unknown"), -1);
  rows_.SetJobState(store_, "1", kStateLoading);  // no row found: nothing changes
  EXPECT_EQ(rows_.Rows()[0].state, kStateStop);
}

TEST_F(JobRowsTest, SetJobStateSetsCaptionOnlyForKnownStates) {
  AddJob("1", {});
  rows_.LoadJobList(store_);
  std::vector<int> changed;
  rows_.onRowChanged = [&](int i) { changed.push_back(i); };
  const char* captions[] = {"Stop", "Loading", "Pause", "Wait", "Done"};
  for (int s = 0; s <= 4; ++s) {
    rows_.SetJobState(store_, "1", s);
    EXPECT_EQ(RowOf("1").caption, captions[s]);
    EXPECT_EQ(RowOf("1").state, s);
  }
  // State 7 is stored but the caption stays at the last known one, Done; each of the six calls
  // reported a change.
  rows_.SetJobState(store_, "1", 7);
  EXPECT_EQ(RowOf("1").caption, "Done");
  EXPECT_EQ(RowOf("1").state, 7);
  EXPECT_EQ(changed.size(), 6u);

  // After shutdown has begun the store answers nothing, so no row is touched.
  stopAll_ = true;
  rows_.SetJobState(store_, "1", kStateStop);
  EXPECT_EQ(rows_.Rows()[0].state, 7);
}

TEST_F(JobRowsTest, AnEndedRunLeavesNoSpeedOrTimeLeft) {
  AddJob("1", {});
  rows_.LoadJobList(store_);
  for (int end : {kStateDone, kStateStop}) {
    rows_.SetJobState(store_, "1", kStateLoading);
    // ProgressTexts carries bytes per second, its text, the ratio and the time left, in that
    // order, as the checks here and below show.
    rows_.ApplyProgress(0, ProgressTexts{535235, "535,235", "40%", "00:00:01"});
    // Pause keeps the speed; Done and Stop clear speed and time left, while the ratio stays.
    rows_.SetJobState(store_, "1", kStatePause);
    EXPECT_EQ(RowOf("1").texts[kColBps], "535,235");
    rows_.SetJobState(store_, "1", end);
    EXPECT_EQ(RowOf("1").texts[kColRatio], "40%") << end;
    EXPECT_EQ(RowOf("1").texts[kColBps], "") << end;
    EXPECT_EQ(RowOf("1").texts[kColTimeLeft], "") << end;
  }
}

TEST_F(JobRowsTest, SortFlipsOnTheSameColumnAndKeepsDirectionOnAnother) {
  AddJob("a", {{"size", "9000"}, {"Phase", "4"}});
  AddJob("b", {{"size", "10000"}});
  AddJob("c", {{"size", "500"}});
  rows_.LoadJobList(store_);
  auto order = [&] {
    std::string keys;
    for (const JobRow& r : rows_.Rows()) keys += r.jobKey;
    return keys;
  };
  // 1 + kColSize because sort column 0 is State, so the text columns are shifted by one.
  rows_.SortByColumn(1 + kColSize, PlainCompare);  // first click elsewhere: descending
  EXPECT_FALSE(rows_.sortState().ascending);
  EXPECT_EQ(order(), "acb");  // "9,000" > "500" > "10,000" as texts
  rows_.SortByColumn(1 + kColSize, PlainCompare);
  EXPECT_EQ(order(), "bca");
  EXPECT_EQ(rows_.FindRow(store_, "a"), 2);  // handles follow their rows

  JobRows fresh(logs_);
  fresh.LoadJobList(store_);
  // On State the first click sorts ascending, while the first click on another column sorts
  // descending; "Done" comes before "Stop" in byte order.
  fresh.SortByColumn(0, PlainCompare);  // first click on State: ascending
  EXPECT_TRUE(fresh.sortState().ascending);
  EXPECT_EQ(fresh.Rows().front().caption, "Done");
}

TEST_F(JobRowsTest, ProgressAndTextsUpdateOnlyWhatTheyCarry) {
  AddJob("1", {});
  rows_.LoadJobList(store_);
  rows_.SetRowText(0, kColTimeLeft, "00:10:00");
  rows_.SetRowText(0, kColBps, "5");
  // A nullopt speed leaves the speed text as it was and a nullopt time leaves the time left; the
  // ratio is replaced in each call.
  rows_.ApplyProgress(0, ProgressTexts{std::nullopt, "", "10%", std::nullopt});
  EXPECT_EQ(rows_.Rows()[0].texts, (std::array<std::string, 5>{"", "", "10%", "5", "00:10:00"}));
  // A speed of 0 with an empty text empties the speed column.
  rows_.ApplyProgress(0, ProgressTexts{0, "", "11%", std::nullopt});
  EXPECT_EQ(rows_.Rows()[0].texts, (std::array<std::string, 5>{"", "", "11%", "", "00:10:00"}));
  rows_.ApplyProgress(0, ProgressTexts{100, "100", "12%", "00:00:09"});
  EXPECT_EQ(rows_.Rows()[0].texts, (std::array<std::string, 5>{"", "", "12%", "100", "00:00:09"}));
}

TEST_F(JobRowsTest, RefreshCaptionsTranslatesAgain) {
  AddJob("1", {{"Phase", "4"}});
  AddJob("2", {});
  rows_.LoadJobList(store_);
  rows_.SetJobState(store_, "2", 9);
  // The translator is global, so the captions are read and the language restored before the
  // checks, keeping a failed expectation from leaving German in place for other tests.
  ProgramTranslator().LoadFromText("[German_CHARSET]\nDone=Fertig\nStop=Halt\n");
  ProgramTranslator().SetCurrentLanguage("German_CHARSET");
  rows_.RefreshCaptions();
  const std::string done = rows_.Rows()[0].caption, stop = rows_.Rows()[1].caption;
  ProgramTranslator().LoadFromText("");
  ProgramTranslator().SetCurrentLanguage(kDefaultLanguage);
  EXPECT_EQ(done, "Fertig");
  EXPECT_EQ(stop, "Stop");  // state 9 keeps its caption
}

TEST(JobRowsOfALoadedFile, AListOfManyJobsCopiesNoRecordAndStoresWhatAWholeReadingWould) {
  test::Sandbox sandbox;
  std::atomic<bool> stop{false};
  // Records as the engine writes them, held in memory.
  JobStore whole(stop);
  // Odd i are Done; currsize i of size 1000 gives a ratio of i/10 percent.
  for (int i = 0; i < 1000; ++i) {
    const std::string key = std::to_string(400000 + i);
    whole.AddJob(key);
    whole.WriteJobValue(key, "URL", "http://h/f" + std::to_string(i));
    whole.WriteJobValue(key, "size", "1000");
    whole.WriteJobValue(key, "currsize", std::to_string(i));
    if (i % 2) whole.WriteJobValue(key, "Phase", "4");
    for (int k = 0; k < 10; ++k)
      whole.WriteJobValue(key, "beginpos" + std::to_string(k), std::string(100, '7'));
  }
  const std::string file = sandbox.path("Halvoreen.job");
  ASSERT_TRUE(whole.Flush(file));

  JobStore loaded(stop);
  ASSERT_TRUE(loaded.Load(file, true));
  LogStore logs, wholeLogs;
  JobRows rows(logs), wholeRows(wholeLogs);
  rows.LoadJobList(loaded);
  wholeRows.LoadJobList(whole);
  EXPECT_EQ(loaded.UnreadCount(), 1000u);  // the index is read, the records stay in the text
  ASSERT_EQ(rows.RowCount(), 1000);
  for (int i : {0, 1, 998, 999}) {
    const JobRow& row = rows.Rows()[static_cast<size_t>(i)];
    EXPECT_EQ(row.texts[kColTarget], "http://h/f" + std::to_string(i));
    EXPECT_EQ(row.state, i % 2 ? kStateDone : kStateStop) << i;
    // Integer division: job 998 stored currsize 998, which gives 99%.
    EXPECT_EQ(row.texts[kColRatio], std::to_string(i / 10) + "%") << i;
    // FindRow succeeds on the loaded store, so the handle written into a record that was never
    // read is read back.
    EXPECT_EQ(rows.FindRow(loaded, row.jobKey), i);
  }
  // What the rows stored (handles, view slots) reaches the file as if every record was read:
  // the same keys in the same order with the same values (each write enciphers anew).
  ASSERT_TRUE(loaded.Flush(file));
  ASSERT_TRUE(whole.Flush(sandbox.path("whole.job")));
  const IniDocument written = IniDocument::Parse(test::ReadFile(file));
  const IniDocument expected = IniDocument::Parse(test::ReadFile(sandbox.path("whole.job")));
  ASSERT_EQ(written.SectionNames(), expected.SectionNames());
  for (const std::string& section : expected.SectionNames()) {
    const std::vector<IniDocument::Entry> got = written.Entries(section);
    const std::vector<IniDocument::Entry> want = expected.Entries(section);
    ASSERT_EQ(got.size(), want.size()) << section;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got[k].key, want[k].key) << section;
      // Compared as plain values; the key names must also match one by one, in the same order.
      EXPECT_EQ(DecipherValue(got[k].value, kJobValueKey),
                DecipherValue(want[k].value, kJobValueKey))
          << section << "/" << want[k].key;
    }
  }
}

}  // namespace
}  // namespace halvoreen
