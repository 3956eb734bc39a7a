/*
 * Checks ApplyBatchEdit, which writes into one job's record only the BatchEdit fields that are
 * set, leaving other keys and their positions alone, and moves the job's partial ".qvd" file when
 * a new save folder is given. BatchEditLineBreak names the field of an edit that holds a line
 * break. The fixture builds records with a fixed set of keys and optionally a partial file, then
 * reads them back as plain text in their stored order. V returns "<absent>" for a missing key.
 */
#include "control/batchedit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "store/cipher.h"
#include "store/inidocument.h"
#include "store/jobstore.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Record = std::vector<std::pair<std::string, std::string>>;

class BatchEditTest : public SandboxTest {
 protected:
  // LocalFile is left empty when there is no name. With partial set, the folder is created and
  // name plus ".qvd" is written holding "partial data of " and the key, so a moved file can be
  // told apart from the others.
  std::string Job(const std::string& key, const std::string& folder, const std::string& name,
                  bool partial) {
    store_.AddJob(key);
    for (const auto& [k, v] : Record{{"URL", "http://h/" + key},
                                     {"LocalFile", name.empty() ? "" : folder + name},
                                     {"Localfilename", name},
                                     {"Localpath", folder},
                                     {"split", "5"},
                                     {"Timeout", "60"},
                                     {"username3", "old"},
                                     {"ScheduleDownload", "1"},
                                     {"ScheduleDownloadTime", "7:30"}})
      store_.WriteJobValue(key, k, v);
    if (partial) {
      fs::create_directories(folder);
      WriteFile(folder + name + ".qvd", "partial data of " + key);
    }
    return key;
  }
  Record RecordOf(const std::string& key) {
    Record out;
    const IniDocument doc = IniDocument::Parse(store_.SerializeForTest());
    for (const IniDocument::Entry& e : doc.Entries(key))
      out.emplace_back(e.key, DecipherValue(e.value, kJobValueKey));
    return out;
  }
  std::string V(const std::string& key, const std::string& name) {
    return store_.ReadJobValue(key, name, "<absent>");
  }

  std::atomic<bool> stopAll_{false};
  JobStore store_{stopAll_};
};

TEST_F(BatchEditTest, OnlyFilledFieldsAreWritten) {
  const std::string dl = sandbox_.path("dl/");
  const std::vector<std::string> jobs = {Job("1", dl, "a.zip", true), Job("2", dl, "b.zip", false),
                                         Job("3", dl, "", false)};
  std::map<std::string, Record> before;
  for (const std::string& j : jobs) before[j] = RecordOf(j);

  BatchEdit timeoutOnly;
  timeoutOnly.timeout = "120";
  for (const std::string& j : jobs) ApplyBatchEdit(store_, j, timeoutOnly);
  for (const std::string& j : jobs) {
    // The expected record is the old one with only Timeout changed, so any added, removed or
    // reordered key fails the check.
    Record expected = before[j];
    for (auto& [k, v] : expected)
      if (k == "Timeout") v = "120";
    EXPECT_EQ(RecordOf(j), expected) << j;
  }

  // A user name reaches all ten connections; a proxy chosen for a whole column too. Unticked
  // schedule: the schedule keys stay.
  BatchEdit more;
  more.user = "alice";
  more.password = "pw";
  // Every HTTP proxy is set, but only FTP proxy 4; the empty FTP entries are not written, so
  // ProxyFtp keys other than 4 stay absent.
  more.proxyHttp.fill("P1");
  more.proxyFtp[4] = "F4";
  more.split = "3";
  more.priority = "2";
  more.delay = "9";
  more.buffer = "2048";
  more.referer = "http://r/";
  more.userAgent = "UA/1";
  ApplyBatchEdit(store_, "2", more);
  for (int n = 0; n < 10; ++n) {
    const std::string k = std::to_string(n);
    EXPECT_EQ(V("2", "username" + k), "alice");
    EXPECT_EQ(V("2", "password" + k), "pw");
    EXPECT_EQ(V("2", "ProxyHttp" + k), "P1");
    EXPECT_EQ(V("2", "ProxyFtp" + k), n == 4 ? "F4" : "<absent>");
  }
  for (const auto& [k, v] : Record{{"split", "3"},
                                   {"Priority", "2"},
                                   {"Delay", "9"},
                                   {"Buffer", "2048"},
                                   {"HttpReferer", "http://r/"},
                                   {"HttpUserAgent", "UA/1"},
                                   {"ScheduleDownload", "1"},
                                   {"ScheduleDownloadTime", "7:30"},
                                   {"ScheduleHangUp", "<absent>"},
                                   {"Timeout", "120"}})
    EXPECT_EQ(V("2", k), v) << k;
  // New keys follow the record's end in the written order.
  const Record record = RecordOf("2");
  // split already existed and was changed where it stood, so Priority is the first new key; after
  // it the per-connection keys are added connection by connection.
  const std::vector<std::string> tail = {"Priority", "ProxyHttp0", "username0", "password0",
                                         "ProxyHttp1"};
  std::vector<std::string> keys;
  for (const auto& e : record) keys.push_back(e.first);
  auto at = std::find(keys.begin(), keys.end(), "Priority");
  ASSERT_NE(at, keys.end());
  EXPECT_EQ(std::vector<std::string>(at, at + 5), tail);

  BatchEdit schedule;
  // A set Schedule writes all four schedule keys, the unticked download flag as "0", with the time
  // kept as typed ("23:5").
  schedule.schedule = BatchEdit::Schedule{false, "23:5", true, "6:00"};
  ApplyBatchEdit(store_, "3", schedule);
  for (const auto& [k, v] : Record{{"ScheduleDownload", "0"},
                                   {"ScheduleDownloadTime", "23:5"},
                                   {"ScheduleHangUp", "1"},
                                   {"ScheduleHangUpTime", "6:00"}})
    EXPECT_EQ(V("3", k), v) << k;
}

// The explicit length 14 keeps the embedded NUL in the password. The last case gets an empty name:
// "%41" is no break, and an encoded break in the referer is not named, while the same encoding in
// the user name is.
TEST(BatchEditLineBreaks, TheDialogRefusesTheFieldThatHoldsOne) {
  struct {
    std::string user, password, referer, userAgent;
    std::string_view named;
  } cases[] = {
      {"bob\r\nDELE victim", "", "", "", "user name"},
      {"bob%0d%0aDELE%20victim", "", "", "", "user name"},
      {"", std::string("pw\0DELE victim", 14), "", "", "password"},
      {"", "", "http://page/\nX-Injected: yes", "", "referer"},
      {"", "", "", "Agent/1\rX-Injected: yes", "user agent"},
      {"bob", "p%41ss", "http://page/%0d%0a", "A/1", ""},
  };
  for (const auto& c : cases) {
    BatchEdit edit;
    edit.user = c.user;
    edit.password = c.password;
    edit.referer = c.referer;
    edit.userAgent = c.userAgent;
    EXPECT_EQ(BatchEditLineBreak(edit), c.named) << c.named;
  }
}

TEST_F(BatchEditTest, ANewFolderTakesThePartialFileAlong) {
  const std::string dl = sandbox_.path("dl/");
  // Without its trailing slash and not yet created, the folder is still stored with a "/" added,
  // and the move creates it.
  const std::string moved = sandbox_.path("new");  // typed without "/", not there yet
  Job("1", dl, "a.zip", true);
  Job("2", dl, "b.zip", false);          // stopped before its partial file was made
  Job("3", "", "", false);               // never started
  Job("4", moved + "/", "c.zip", true);  // already there
  BatchEdit edit;
  edit.saveTo = moved;
  // Job 2 has no partial file and job 3 has no name, so only their folder keys change. Job 4's
  // file is already in the target, and it is left as it is.
  for (const char* j : {"1", "2", "3", "4"}) ApplyBatchEdit(store_, j, edit);

  EXPECT_FALSE(fs::exists(dl + "a.zip.qvd"));
  EXPECT_EQ(ReadFile(moved + "/a.zip.qvd"), "partial data of 1");
  EXPECT_EQ(V("1", "Localpath"), moved + "/");
  EXPECT_EQ(V("1", "LocalFile"), moved + "/a.zip");
  EXPECT_EQ(V("1", "Localfilename"), "a.zip");
  EXPECT_EQ(V("2", "LocalFile"), moved + "/b.zip");
  EXPECT_EQ(V("3", "Localpath"), moved + "/");
  EXPECT_EQ(V("3", "LocalFile"), "");
  EXPECT_EQ(V("4", "LocalFile"), moved + "/c.zip");
  EXPECT_EQ(ReadFile(moved + "/c.zip.qvd"), "partial data of 4");
  // Nothing but the folder keys changed; no stray ".qvd" of a job without a name.
  EXPECT_FALSE(fs::exists(moved + "/.qvd"));
  EXPECT_EQ(V("1", "Timeout"), "60");
}

TEST_F(BatchEditTest, APartialFileThatCannotMoveKeepsTheJobWhereItIs) {
  const std::string dl = sandbox_.path("dl/");
  Job("1", dl, "a.zip", true);
  // A folder below a plain file cannot be made, whoever runs the test.
  WriteFile(sandbox_.path("plain"), "x");
  BatchEdit edit;
  edit.saveTo = sandbox_.path("plain/sub");
  edit.timeout = "99";
  ApplyBatchEdit(store_, "1", edit);
  EXPECT_EQ(ReadFile(dl + "a.zip.qvd"), "partial data of 1");
  EXPECT_EQ(V("1", "Localpath"), dl);
  EXPECT_EQ(V("1", "LocalFile"), dl + "a.zip");
  EXPECT_EQ(V("1", "Timeout"), "99");
}

}  // namespace
}  // namespace halvoreen
