/*
 * Tests for JobStore, which keeps download jobs as an INI-style text: a "Jobs" index section lists
 * the job keys, and each job has its own section whose values are stored enciphered as uppercase
 * hex. The tests write through WriteJobValue and AddJob, serialize or Flush to a file in a sandbox
 * folder, then Load the file into a second store and compare. They also cover the store's reading
 * rules, its refusal states (stop flag, protected file, unreadable file), skipped flushes when
 * nothing changed, lazy reading of large files, and concurrent use. The free tests check how job
 * keys are built from local time.
 */
#include "store/jobstore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/cipher.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using test::ReadFile;
using Keys = std::vector<std::string>;

// A job key in the 15-digit form the JobKey tests pin down; it is also the first case's expected
// key.
constexpr const char* kJob = "452925000000000";

// Fixture with one store under test plus the file path that Flush and Load share.
class JobStoreTest : public test::SandboxTest {
 protected:
  std::string JobFile() const { return sandbox_.path("Halvoreen.job"); }
  // A fresh store loaded from what the last flush wrote.
  std::unique_ptr<JobStore> Reloaded() {
    // Uses freshStop_, not stopAll_, so a test that raises stopAll_ on store_ can still read the
    // flushed file back.
    auto s = std::make_unique<JobStore>(freshStop_);
    EXPECT_TRUE(s->Load(JobFile()));
    return s;
  }

  // Stop flag handed to store_ by reference; it is declared before store_ so that it is built
  // before the store that refers to it.
  std::atomic<bool> stopAll_{false};
  // Never set by any test, so stores built on it always behave normally.
  std::atomic<bool> freshStop_{false};
  JobStore store_{stopAll_};
};

// Every byte value except 0 and 255, so CR, LF, '=', ';', '[' and ']' all appear inside one value.
std::string AllBytes1To254() {
  std::string s;
  for (int b = 1; b <= 254; ++b) s.push_back(static_cast<char>(b));
  return s;
}

TEST_F(JobStoreTest, ValuesSurviveFlushAndReload) {
  // Each value holds something the INI reading rules would otherwise treat specially: separators,
  // comment and section starts, surrounding spaces, line breaks, empty text and multi-byte UTF-8.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"note", AllBytes1To254()},
      {"LocalFile", "/home/u/a=b;c.zip"},
      {"Comment", ";starts like a comment"},
      {"Section", "[Jobs]"},
      {"Blanks", "  leading and trailing  "},
      {"Lines", "one\r\ntwo\n"},
      {"Empty", ""},
      {"Utf8", "F\xc3\xbc\x6e\x66 \xe6\x96\x87\xe4\xbb\xb6"},
  };
  store_.AddJob(kJob);
  for (const auto& [k, v] : values) store_.WriteJobValue(kJob, k, v);
  ASSERT_TRUE(store_.Flush(JobFile()));

  auto back = Reloaded();
  // The index holds the job, and the job's section did not add a second entry to it.
  EXPECT_EQ(back->ListJobs(), Keys{kJob});
  for (const auto& [k, v] : values) {
    // The "<absent>" default shows that an empty value is read back as present, not as missing.
    EXPECT_EQ(back->ReadJobValue(kJob, k, "<absent>"), v) << k;
    // The source store must still hold the same values after Flush.
    EXPECT_EQ(store_.ReadJobValue(kJob, k, "<absent>"), v) << k;
  }
}

TEST_F(JobStoreTest, StoredFormIsUpperHexExceptEmptyValues) {
  store_.AddJob(kJob);
  store_.WriteJobValue(kJob, "URL", "http://h/f");
  store_.WriteJobValue(kJob, "note", "");
  // Parses the raw serialized text, so the checks below see values as stored rather than
  // deciphered.
  IniDocument doc = IniDocument::Parse(store_.SerializeForTest());
  // Index entries carry no value, only the job key.
  EXPECT_EQ(*doc.Find("Jobs", kJob), "");
  EXPECT_EQ(*doc.Find(kJob, "note"), "");
  const std::string url(*doc.Find(kJob, "URL"));
  EXPECT_EQ(url.size(), 2 + 2 * std::string("http://h/f").size());
  EXPECT_EQ(url.find_first_not_of("0123456789ABCDEF"), std::string::npos) << url;
  // Deciphering with kJobValueKey recovers the plain value, so that is the key the store uses for
  // job values.
  EXPECT_EQ(DecipherValue(url, kJobValueKey), "http://h/f");
}

TEST_F(JobStoreTest, AbsentKeysGiveTheDefaultUnchanged) {
  store_.AddJob(kJob);
  // A job with no record for the key returns the caller's default as passed.
  EXPECT_EQ(store_.ReadJobValue(kJob, "LogoNum", "-1"), "-1");
  EXPECT_EQ(store_.ReadJobValue(kJob, "size", "nosize"), "nosize");
  // A default is returned as it is, even when it looks like stored hex.
  EXPECT_EQ(store_.ReadJobValue(kJob, "URL1", "41424344"), "41424344");  // never deciphered
  // An unknown job behaves like a missing key.
  EXPECT_EQ(store_.ReadJobValue("1", "URL", ""), "");
  EXPECT_FALSE(store_.HasJobValue(kJob, "size"));
  store_.WriteJobValue(kJob, "size", "");
  // HasJobValue ignores case in the key as well.
  EXPECT_TRUE(store_.HasJobValue(kJob, "SIZE"));
  // Once a key exists, its empty value wins over the default.
  EXPECT_EQ(store_.ReadJobValue(kJob, "size", "nosize"), "");  // present but empty
}

TEST_F(JobStoreTest, KeysAndSectionsCompareWithoutCase) {
  store_.WriteJobValue(kJob, "Port0", "8080");
  EXPECT_EQ(store_.ReadJobValue(kJob, "port0", ""), "8080");
  EXPECT_EQ(store_.ReadJobValue(kJob, "PORT0", ""), "8080");
  store_.WriteJobValue(kJob, "port0", "21");
  // Writes an entry into the index section under another spelling; that section is created here,
  // after kJob's section, which is why it serializes second.
  store_.WriteJobValue("JOBS", kJob, "");
  // AddJob finds the "JOBS" section without regard to case, so the entry is not added twice and no
  // "Jobs" section is created.
  store_.AddJob(kJob);
  IniDocument doc = IniDocument::Parse(store_.SerializeForTest());
  EXPECT_EQ(doc.SectionNames(), (Keys{kJob, "JOBS"}));
  // The later write to "port0" matched "Port0" and replaced its value without renaming the key.
  EXPECT_EQ(doc.Keys(kJob), Keys{"Port0"});  // replaced in place under its first spelling
  EXPECT_EQ(store_.ReadJobValue(kJob, "Port0", ""), "21");
  EXPECT_EQ(store_.ListJobs(), Keys{kJob});
  EXPECT_TRUE(store_.HasJob(kJob));
}

// Sections are written in creation order and keys in first-write order; every line ends in CRLF,
// and each section is followed by one blank line.
TEST_F(JobStoreTest, FileFormIsExact) {
  // Empty values are stored empty, so a store of them serializes to a fixed text.
  store_.AddJob("2");
  // The index lists jobs in the order they were added, not sorted: "2" before "1".
  store_.AddJob("1");
  store_.WriteJobValue("2", "URL", "");
  store_.WriteJobValue("2", "split", "");
  store_.WriteJobValue("1", "note", "");
  store_.WriteJobValue("2", "URL", "");  // rewritten: keeps its place
  store_.WriteJobValue("2", "Phase", "");
  // A repeated AddJob neither moves nor duplicates the entry.
  store_.AddJob("2");  // already listed: no change
  const std::string expected =
      "[Jobs]\r\n2=\r\n1=\r\n\r\n"
      "[2]\r\nURL=\r\nsplit=\r\nPhase=\r\n\r\n"
      "[1]\r\nnote=\r\n\r\n";
  EXPECT_EQ(store_.SerializeForTest(), expected);
  ASSERT_TRUE(store_.Flush(JobFile()));
  // Flush writes exactly the serialized text, byte for byte.
  EXPECT_EQ(ReadFile(JobFile()), expected);
}

TEST_F(JobStoreTest, LoadFollowsTheReadingRules) {
  // The values are enciphered here so that LoadFromText receives them in the stored form.
  const std::string url = EncipherValue("http://host/a.zip", kJobValueKey);
  const std::string split = EncipherValue("4", kJobValueKey);
  // Text mixes LF and CRLF, a key-value line before any section, a comment line, spaces around
  // section names, keys and values, and a commented duplicate of a key.
  store_.LoadFromText(
      "stray=line\n"
      "; comment\r\n"
      "[ Jobs ]\r\n"
      "  " +
      std::string(kJob) +
      "  =  \r\n"
      "\r\n"
      "[" +
      std::string(kJob) +
      "]\n"
      "  URL =  " +
      url +
      "   \n"
      ";split=" +
      split +
      "\n"
      "SPLIT=" +
      split + "\n");
  // The index section name and its key were trimmed of spaces, so "[ Jobs ]" is read as the index.
  EXPECT_EQ(store_.ListJobs(), Keys{kJob});
  // The value was trimmed before being deciphered, since trailing spaces are not hex.
  EXPECT_EQ(store_.ReadJobValue(kJob, "URL", ""), "http://host/a.zip");
  // The ";split" line is a comment, so the value comes from "SPLIT", which matches "split" without
  // case.
  EXPECT_EQ(store_.ReadJobValue(kJob, "split", "0"), "4");
  // A key-value line before any section is dropped rather than assigned to the index.
  EXPECT_EQ(store_.ReadJobValue("Jobs", "stray", "none"), "none");
}

// Hex that stops partway reads as the bytes deciphered before the fault.
TEST_F(JobStoreTest, InvalidStoredTextReadsAsThePartBeforeTheFault) {
  const std::string good = EncipherValue("12345", kJobValueKey);
  // Seven characters are the two leading ones plus five hex digits: two whole bytes and half of a
  // third.
  store_.LoadFromText("[j]\r\na=" + good.substr(0, 7) + "\r\nb=not hex\r\n");
  // Two whole bytes give "12", the first two characters of "12345"; the half byte is dropped.
  EXPECT_EQ(store_.ReadJobValue("j", "a", "x"), "12");
  // Text that is not hex at all reads as empty, not as the default.
  EXPECT_EQ(store_.ReadJobValue("j", "b", "x"), "");
}

TEST_F(JobStoreTest, ConnectionUrlOfALinkIsHandedOutDeciphered) {
  const std::string address = "http://files.example/pub/tool.zipQuorvand";
  // A link is a scheme prefix followed by the address enciphered with kLinkKey, not kJobValueKey.
  const std::string link = "qvd://" + EncipherValue(address, kLinkKey);
  // Same link with the prefix in uppercase, to show the prefix is matched without case.
  const std::string upper = "QVD://" + EncipherValue(address, kLinkKey);
  store_.AddJob(kJob);
  // The plain "URL" key has no digits after it, so its link is returned as stored.
  store_.WriteJobValue(kJob, "URL", link);
  store_.WriteJobValue(kJob, "URL0", link);
  store_.WriteJobValue(kJob, "URL1", upper);  // mirror left blank: the job's address
  store_.WriteJobValue(kJob, "URL2", "http://mirror/tool.zip");
  // The key only ends in "Url1" and does not start with "URL", so the link is returned as stored.
  store_.WriteJobValue(kJob, "ReUrl1", link);  // not a URL<k> key
  ASSERT_TRUE(store_.Flush(JobFile()));
  auto back = Reloaded();
  // The same reads on the writing store and on a reloaded one show the deciphering happens on
  // read, and the file keeps the link form.
  for (JobStore* s : {&store_, back.get()}) {
    EXPECT_EQ(s->ReadJobValue(kJob, "URL", ""), link);
    EXPECT_EQ(s->ReadJobValue(kJob, "url", ""), link);
    // Only the kLinkKey layer and the scheme prefix are removed; the address text is returned in
    // full.
    EXPECT_EQ(s->ReadJobValue(kJob, "URL0", ""), address);  // marker kept
    // Key case and prefix case do not matter for this deciphering.
    EXPECT_EQ(s->ReadJobValue(kJob, "url1", ""), address);
    EXPECT_EQ(s->ReadJobValue(kJob, "URL2", ""), "http://mirror/tool.zip");
    EXPECT_EQ(s->ReadJobValue(kJob, "ReUrl1", ""), link);
  }
}

TEST_F(JobStoreTest, IndexAndSectionsAreIndependent) {
  const std::string url = EncipherValue("http://h/x", kJobValueKey);
  // Section 222 has a record but no index entry; 111 has an entry but no record.
  store_.LoadFromText(
      "[Jobs]\r\n111=\r\n333=\r\n\r\n"
      "[222]\r\nURL=" +
      url +
      "\r\n\r\n"  // a record nobody lists
      "[333]\r\nURL=" +
      url + "\r\n\r\n");
  // ListJobs reports the index only, never the sections present.
  EXPECT_EQ(store_.ListJobs(), (Keys{"111", "333"}));
  // HasJob checks the index, so a record alone does not make a job.
  EXPECT_FALSE(store_.HasJob("222"));
  // A listed job without a record reads every key as its default.
  EXPECT_EQ(store_.ReadJobValue("111", "URL", ""), "");
  EXPECT_EQ(store_.ReadJobValue("111", "LogoNum", "-1"), "-1");
  EXPECT_EQ(store_.ReadJobValue("333", "URL", ""), "http://h/x");
}

TEST_F(JobStoreTest, RemoveJobDropsRecordAndIndexEntry) {
  for (const char* j : {"1", "2", "3"}) {
    store_.AddJob(j);
    store_.WriteJobValue(j, "URL", std::string("http://h/") + j);
  }
  // Removes the record and the index entry in one call.
  store_.RemoveJob("2");
  EXPECT_EQ(store_.ListJobs(), (Keys{"1", "3"}));
  EXPECT_FALSE(store_.HasJob("2"));
  // The removed job's values are gone from memory too, so the default comes back.
  EXPECT_EQ(store_.ReadJobValue("2", "URL", "gone"), "gone");
  EXPECT_EQ(store_.ReadJobValue("3", "URL", ""), "http://h/3");
  // Removing a key that is in neither the index nor the records is a no-op.
  store_.RemoveJob("missing");  // nothing to do
  ASSERT_TRUE(store_.Flush(JobFile()));
  auto back = Reloaded();
  EXPECT_EQ(back->ListJobs(), (Keys{"1", "3"}));
  IniDocument doc = IniDocument::Parse(ReadFile(JobFile()));
  // No empty "[2]" section is left in the file after the removal.
  EXPECT_EQ(doc.SectionNames(), (Keys{"Jobs", "1", "3"}));
}

TEST_F(JobStoreTest, AfterStopAllReadsAreEmptyWritesDroppedFlushWorks) {
  store_.AddJob(kJob);
  store_.WriteJobValue(kJob, "currsize0", "100");
  // Raising the stop flag after the writes above turns the store read-only for callers.
  stopAll_ = true;
  // After the stop, every read returns empty text and ignores the default, even for a key that
  // holds a value.
  EXPECT_EQ(store_.ReadJobValue(kJob, "currsize0", "0"), "");
  EXPECT_EQ(store_.ReadJobValue(kJob, "absent", "default"), "");
  // Writes and AddJob after the stop are dropped, not queued.
  store_.WriteJobValue(kJob, "currsize0", "200");
  store_.WriteJobValue(kJob, "late", "x");
  store_.AddJob("999");
  ASSERT_TRUE(store_.Flush(JobFile()));
  auto back = Reloaded();
  EXPECT_EQ(back->ListJobs(), Keys{kJob});
  // Flush still writes the state from before the stop, so "100" survives and "200" does not.
  EXPECT_EQ(back->ReadJobValue(kJob, "currsize0", ""), "100");
  EXPECT_FALSE(back->HasJobValue(kJob, "late"));
}

TEST_F(JobStoreTest, LoadOfAMissingFileGivesAnEmptyStore) {
  store_.AddJob(kJob);
  // A missing file is not an error: Load succeeds.
  EXPECT_TRUE(store_.Load(sandbox_.path("absent.job")));
  // Load replaced everything in memory, so the job added before it is gone.
  EXPECT_EQ(store_.ListJobs(), Keys{});
  EXPECT_EQ(store_.SerializeForTest(), "");
}

TEST_F(JobStoreTest, FlushWritesMode0600AndReplacesTheFile) {
  test::WriteFile(JobFile(), "old content");
  // A looser mode on the old file shows that Flush does not carry the existing mode over.
  ASSERT_EQ(chmod(JobFile().c_str(), 0644), 0);
  store_.AddJob(kJob);
  ASSERT_TRUE(store_.Flush(JobFile()));
  struct stat st {};
  ASSERT_EQ(stat(JobFile().c_str(), &st), 0);
  // Only the permission bits are compared, masking out the file type bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(JobFile()), "[Jobs]\r\n" + std::string(kJob) + "=\r\n\r\n");
  // Nothing but the job file is left in the folder.
  int files = 0;
  // Any helper file that Flush used along the way would show up here.
  for (const auto& e : std::filesystem::directory_iterator(sandbox_.dir())) {
    ++files;
    EXPECT_EQ(e.path().filename(), "Halvoreen.job");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(JobStoreTest, FlushIntoAMissingFolderFailsAndCreatesNothing) {
  store_.AddJob(kJob);
  const std::string path = sandbox_.path("no/such/folder/Halvoreen.job");
  // Flush does not create parent folders.
  EXPECT_FALSE(store_.Flush(path));
  // Nothing was created on the way to the failure either.
  EXPECT_FALSE(std::filesystem::exists(sandbox_.path("no")));
}

TEST_F(JobStoreTest, AJobFileThatCannotBeReadIsNeverReplaced) {
  // A folder in the job file's place: it exists, and reading it fails (as for a file of another
  // user, or an I/O error) with the reason in errno.
  std::filesystem::create_directory(JobFile());
  store_.AddJob(kJob);
  errno = 0;
  // Load fails and leaves the read error in errno, here EISDIR from reading a folder.
  EXPECT_FALSE(store_.Load(JobFile()));
  EXPECT_EQ(errno, EISDIR);
  // The failed Load still cleared the job added before it.
  EXPECT_EQ(store_.ListJobs(), Keys{});
  store_.AddJob("1");
  // After a failed Load, Flush refuses to replace the path, even with new jobs in memory.
  EXPECT_FALSE(store_.Flush(JobFile()));
  EXPECT_TRUE(std::filesystem::is_directory(JobFile()));
  // A store that was handed over to another owner's file writes nothing either.
  JobStore other(freshStop_);
  other.AddJob("2");
  // ProtectFile puts the store into the same refusing state without any Load.
  other.ProtectFile();
  // The refusal applies to any path, not only the file that was loaded.
  EXPECT_FALSE(other.Flush(sandbox_.path("other.job")));
  EXPECT_FALSE(std::filesystem::exists(sandbox_.path("other.job")));
}

TEST_F(JobStoreTest, AWriteWithoutAJobIsRefused) {
  // An empty job key is refused: no section with an empty name is created.
  store_.WriteJobValue("", "currsize", "100");
  store_.WriteJobValue(kJob, "currsize", "5");
  // Only the write with a real job key produced a section; no AddJob was made, so there is no
  // index section.
  EXPECT_EQ(IniDocument::Parse(store_.SerializeForTest()).SectionNames(), Keys{kJob});
  EXPECT_EQ(store_.SerializeForTest().find("[]"), std::string::npos);
}

TEST_F(JobStoreTest, TheHookBeforeTheWriteSeesTheOldFileAndCanStopTheWrite) {
  store_.AddJob(kJob);
  store_.WriteJobValue(kJob, "currsize", "1");
  ASSERT_TRUE(store_.Flush(JobFile()));
  store_.WriteJobValue(kJob, "currsize", "2");
  bool ran = false;
  // The hook runs inside Flush after the state to write has been taken and before the file is
  // replaced.
  ASSERT_TRUE(store_.Flush(JobFile(), [&] {
    ran = true;
    // The state to write is taken already: what changes now waits for the next flush, and the
    // file on disk is still the old one.
    EXPECT_EQ(Reloaded()->ReadJobValue(kJob, "currsize", ""), "1");
    store_.WriteJobValue(kJob, "currsize", "3");
    return true;
  }));
  // Flush called the hook even though the file on disk already existed.
  EXPECT_TRUE(ran);
  EXPECT_EQ(Reloaded()->ReadJobValue(kJob, "currsize", ""), "2");
  const std::string before = ReadFile(JobFile());
  errno = 0;
  // A hook that returns false cancels the write, and Flush returns false.
  EXPECT_FALSE(store_.Flush(JobFile(), [] {
    errno = EIO;
    return false;
  }));
  EXPECT_EQ(errno, EIO);
  // The cancelled write left the old file intact, and errno is still the one the hook set.
  EXPECT_EQ(ReadFile(JobFile()), before);
}

// Sets TZ for the scope of a test and restores it.
class ScopedTimeZone {
 public:
  // The old TZ is copied, since the pointer from getenv may not stay valid after setenv.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // tzset makes mktime and the other local-time functions use the new TZ.
    tzset();
  }
  // Restores the previous TZ, or removes it if there was none, then runs tzset again.
  ~ScopedTimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Turns a local calendar time in the current TZ into Unix milliseconds through mktime.
int64_t LocalUnixMillis(int y, int mo, int d, int h, int mi, int s, int ms) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime decide whether summer time applies on that date.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm)) * 1000 + ms;
}

// Key = local days × 10^10, rounded to the nearest unit: noon adds 0.5 day = 5,000,000,000, 6:00
// adds 2,500,000,000; one millisecond is 10^10 / 86,400,000 ≈ 115.74 units.
TEST(JobKey, IsTheLocalCreationTimeInDaysTimesTenToTheTen) {
  // Case 5 is one millisecond before midnight: 9,999,999,884.26 rounds to ...884.
  struct {
    int y, mo, d, h, mi, s, ms;
    const char* key;
  } cases[] = {
      {2024, 1, 1, 12, 0, 0, 0, "452925000000000"},
      {2024, 1, 1, 6, 0, 0, 0, "452922500000000"},
      {2024, 7, 1, 12, 0, 0, 0, "454745000000000"},  // summer time where there is one
      {2024, 1, 1, 0, 0, 0, 1, "452920000000116"},   // one millisecond = 115.74
      {1999, 12, 31, 23, 59, 59, 999, "365259999999884"},
  };
  // Zones with summer time, a half-hour offset and the farthest offsets either side; the key is
  // the same in each because it follows local time, not UTC.
  for (const char* tz : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30", "<+14>-14", "<-10>10"}) {
    ScopedTimeZone zone(tz);
    for (const auto& c : cases) {
      // The local time is turned into Unix milliseconds and back into local days by MakeJobKey.
      EXPECT_EQ(MakeJobKey(LocalUnixMillis(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)), c.key)
          << tz << " " << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
    }
  }
}

// The current time's key must also be 15 decimal digits.
TEST(JobKey, NowIsAFifteenDigitNumber) {
  const std::string key = MakeJobKeyNow();
  EXPECT_EQ(key.size(), 15u) << key;
  EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
}

// The row index is added as a number, not appended as text.
TEST(JobKey, BatchKeysAreTheBasePlusTheRowIndex) {
  const std::string base = "452925000000000";
  EXPECT_EQ(BatchJobKey(base, 0), base);
  EXPECT_EQ(BatchJobKey(base, 1), "452925000000001");
  EXPECT_EQ(BatchJobKey(base, 12), "452925000000012");
  // The addition carries across digits: ...5999999999 + 1 = ...6000000000.
  EXPECT_EQ(BatchJobKey("452925999999999", 1), "452926000000000");
}

// Inode numbers tell a file that was left in place from one that was written anew.
TEST_F(JobStoreTest, AFlushOfAnUnchangedStoreWritesNothingUnlessTheFileIsNotItsOwn) {
  store_.AddJob(kJob);
  store_.WriteJobValue(kJob, "currsize", "1");
  ASSERT_TRUE(store_.Flush(JobFile()));
  struct stat first {};
  ASSERT_EQ(stat(JobFile().c_str(), &first), 0);
  // Unchanged: the file is left as it is (a new one would have another inode).
  ASSERT_TRUE(store_.Flush(JobFile()));
  struct stat again {};
  ASSERT_EQ(stat(JobFile().c_str(), &again), 0);
  // Same inode: the second Flush of an unchanged store did not write.
  EXPECT_EQ(again.st_ino, first.st_ino);
  // Gone or replaced by something else, or the store changed: written again.
  std::filesystem::remove(JobFile());
  // The file is gone, so Flush writes it again even though the store did not change.
  ASSERT_TRUE(store_.Flush(JobFile()));
  EXPECT_EQ(Reloaded()->ReadJobValue(kJob, "currsize", ""), "1");
  // The file now exists but no longer holds the store's text, so the next Flush must rewrite it.
  test::WriteFile(JobFile(), "[Jobs]\r\n");
  ASSERT_TRUE(store_.Flush(JobFile()));
  EXPECT_TRUE(Reloaded()->HasJob(kJob));
  // A real change in the store always leads to a write.
  store_.WriteJobValue(kJob, "currsize", "2");
  ASSERT_TRUE(store_.Flush(JobFile()));
  EXPECT_EQ(Reloaded()->ReadJobValue(kJob, "currsize", ""), "2");
  // Another path is another file.
  const std::string other = sandbox_.path("other.job");
  // Flush to a new path writes, even though the store did not change since the last write.
  ASSERT_TRUE(store_.Flush(other));
  EXPECT_EQ(ReadFile(other), ReadFile(JobFile()));
}

// Writing a key's existing value, or AddJob of a listed job, is not counted as a change.
TEST_F(JobStoreTest, StoringTheValueAKeyHasIsNoChange) {
  store_.AddJob(kJob);
  store_.WriteJobValue(kJob, "Phase", "4");
  ASSERT_TRUE(store_.Flush(JobFile()));
  struct stat first {};
  ASSERT_EQ(stat(JobFile().c_str(), &first), 0);
  // Ending workers store the phase and total again: nothing to write.
  store_.WriteJobValue(kJob, "Phase", "4");
  store_.AddJob(kJob);
  ASSERT_TRUE(store_.Flush(JobFile()));
  struct stat again {};
  ASSERT_EQ(stat(JobFile().c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino);
  // An empty value where there was none is a change.
  store_.WriteJobValue(kJob, "note", "");
  // A key that did not exist before is a change even with an empty value.
  ASSERT_TRUE(store_.Flush(JobFile()));
  EXPECT_TRUE(Reloaded()->HasJobValue(kJob, "note"));
}

// Jobs as the program writes them, enough that the loader reads the file in two halves.
std::string ManyJobsText(int jobs) {
  // A private store on its own flag, so building the text does not touch the fixture.
  std::atomic<bool> stop{false};
  JobStore s(stop);
  for (int i = 0; i < jobs; ++i) {
    // Sequential keys, the same form BatchJobKey gives.
    const std::string key = std::to_string(452925000000000 + i);
    s.AddJob(key);
    s.WriteJobValue(key, "URL", "http://host/file" + std::to_string(i) + ".bin");
    // Twenty 200-byte values per job; stored as hex each takes over 400 characters, which puts
    // 2000 jobs well past 8 MiB.
    for (int k = 0; k < 20; ++k)
      s.WriteJobValue(key, "currsize" + std::to_string(k), std::string(200, 'x'));
  }
  // The store's own serialization, so Load gets text in exactly the form Flush writes.
  return s.SerializeForTest();
}

TEST_F(JobStoreTest, ALoadedFileIsReadWhereItIsUsedAndWrittenBackWhole) {
  const std::string text = ManyJobsText(2000);
  // Checks that the text is at least 8 MiB, the size the test needs.
  ASSERT_GT(text.size(), size_t{8} << 20);
  test::WriteFile(JobFile(), text);
  ASSERT_TRUE(store_.Load(JobFile()));
  // Held as the file's text, not parsed into records.
  EXPECT_LT(store_.MemoryUse(), text.size() + text.size() / 5);
  // Unchanged, the store serializes back to the loaded text byte for byte.
  EXPECT_EQ(store_.SerializeForTest(), text);
  EXPECT_EQ(store_.JobCount(), 2000u);
  EXPECT_EQ(store_.ReadJobValue("452925000001999", "URL", ""), "http://host/file1999.bin");
  // Some records changed, one removed, one added; the rest goes back as it was.
  store_.WriteJobValue("452925000000007", "currsize3", "7");
  store_.RemoveJob("452925000001000");
  const std::string added = "462925000000000";
  store_.AddJob(added);
  store_.WriteJobValue(added, "URL", "http://h/new");
  // Flush must merge the held text with the changed, removed and added records.
  ASSERT_TRUE(store_.Flush(JobFile()));
  const std::string written = ReadFile(JobFile());
  // The written file matches the store's serialization.
  EXPECT_EQ(written, store_.SerializeForTest());
  auto back = Reloaded();
  EXPECT_EQ(back->JobCount(), 2000u);
  EXPECT_FALSE(back->HasJob("452925000001000"));
  EXPECT_EQ(back->ReadJobValue("452925000000007", "currsize3", ""), "7");
  // A neighbouring job that was never touched still holds its loaded value.
  EXPECT_EQ(back->ReadJobValue("452925000000008", "currsize3", ""), std::string(200, 'x'));
  EXPECT_EQ(back->ReadJobValue(added, "URL", ""), "http://h/new");
}

// Search order follows the index, not the order of sections in the file.
TEST_F(JobStoreTest, AJobIsFoundByAValueFirstInIndexOrder) {
  // Records in file order 1, 2, 3, 4; the index lists 3 before 2, and 4 not at all.
  for (const char* job : {"1", "2", "3", "4"}) store_.WriteJobValue(job, "URL", "http://h/b");
  store_.WriteJobValue("1", "URL", "http://h/a");
  // Index order 1, 3, 2: record 3 comes before 2 when searching by index.
  for (const char* job : {"1", "3", "2"}) store_.AddJob(job);
  ASSERT_TRUE(store_.Flush(JobFile()));
  // The loaded store has to search records it has not read yet.
  auto loaded = Reloaded();  // records unread
  for (JobStore* s : {&store_, loaded.get()}) {
    // Record 2 comes first in the file, but 3 comes first in the index.
    EXPECT_EQ(s->FindJobWithValue("URL", "http://h/b"), "3");
    EXPECT_EQ(s->FindJobWithValue("URL", "http://h/a"), "1");
    EXPECT_EQ(s->FindJobWithValue("URL", "http://h/c"), "");
  }
  // After these removals only record 4 holds the value, and it has no index entry.
  store_.RemoveJob("3");
  store_.RemoveJob("2");
  EXPECT_EQ(store_.FindJobWithValue("URL", "http://h/b"), "");  // only record 4, no job
}

// Another program cuts the job file short in place, or rewrites it there, while records still
// lie unread in the store: each read gives the value loaded, and the next flush writes every
// record back. Run in a child process, so that a fault fails the test instead of ending it.
TEST_F(JobStoreTest, AFileCutInPlaceUnderTheStoreLosesNothingItHolds) {
  // The "threadsafe" style re-runs the test binary for the child, so the child does not rely on a
  // forked copy of a threaded parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A file large enough that records stay unread after Load.
  const std::string text = ManyJobsText(2000);
  test::WriteFile(JobFile(), text);
  const auto key = [](int i) { return std::to_string(452925000000000 + i); };
  // Exits 2 or 3 if setting up fails, 1 with a list of faults, 0 with "all held" when every check
  // passes.
  EXPECT_EXIT(
      {
        const int fd = open(JobFile().c_str(), O_WRONLY);
        if (fd < 0 || !store_.Load(JobFile())) std::_Exit(2);
        std::string wrong;
        // A value of a record not read yet (not one of the values noted as the file loads).
        const auto check = [&](int i) {
          // Record 1 is near the start of the file; 1999 and 1998 are in the tail that will be cut
          // off.
          const std::string got = store_.ReadJobValue(key(i), "currsize19", "none");
          if (got != std::string(200, 'x')) wrong += key(i) + ": " + got + "; ";
        };
        check(1);
        // The last records cut away, right after a read.
        if (ftruncate(fd, static_cast<off_t>(text.size() - 8192)) != 0) std::_Exit(3);
        check(1999);
        check(1998);
        // Rewritten in place, far shorter.
        close(fd);
        test::WriteFile(JobFile(), "[Jobs]\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i : {1500, 3}) check(i);
        store_.WriteJobValue(key(4), "currsize", "5");
        if (!store_.Flush(JobFile())) wrong += "flush failed; ";
        JobStore back(freshStop_);
        if (!back.Load(JobFile()) || back.JobCount() != 2000) wrong += "not all jobs written; ";
        if (back.ReadJobValue(key(4), "currsize", "") != "5") wrong += "the change is lost; ";
        for (int i : {0, 1777, 1999}) {
          // Jobs from the start, the middle and the cut-off tail must all be written back in full.
          if (back.ReadJobValue(key(i), "URL", "") !=
              "http://host/file" + std::to_string(i) + ".bin")
            wrong += "lost " + key(i) + "; ";
        }
        std::fprintf(stderr, "%s", wrong.empty() ? "all held" : wrong.c_str());
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "all held");
}

// Fifty workers read and write their own records and one shared record while the event loop
// flushes again and again; the last value of every key must reach the file.
TEST_F(JobStoreTest, ConcurrentAccessorCallsAndFlushesLoseNothing) {
  // Each thread writes kRounds × kBlocks own values plus two shared keys per round.
  constexpr int kThreads = 50;
  constexpr int kRounds = 200;
  constexpr int kBlocks = 10;
  // BatchJobKey(base, t) gives each thread its own job key.
  const std::string base = "452925000000000";
  const std::string shared = "shared";
  std::atomic<int> mismatches{0};
  std::atomic<bool> done{false};
  std::atomic<int> flushFailures{0};
  std::atomic<int> flushes{0};

  // Flushes without pause until every worker has joined, so flushes overlap with reads and writes.
  std::thread flusher([&] {
    while (!done.load()) {
      if (!store_.Flush(JobFile())) ++flushFailures;
      ++flushes;
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      // Thread t's job key is base + t.
      const std::string job = BatchJobKey(base, t);
      store_.AddJob(job);
      for (int r = 0; r < kRounds; ++r) {
        for (int k = 0; k < kBlocks; ++k) {
          const std::string key = "currsize" + std::to_string(k);
          // Value = t·1,000,000 + r·100 + k is unique per thread, round and block; the last round
          // of thread 3, block 5, gives 3,019,905.
          const std::string value = std::to_string(t * 1000000 + r * 100 + k);
          store_.WriteJobValue(job, key, value);
          if (store_.ReadJobValue(job, key, "") != value) ++mismatches;
        }
        // The "shared" record is never added to the index, so it is not counted among the jobs.
        store_.WriteJobValue(shared, "t" + std::to_string(t), std::to_string(r));
        store_.WriteJobValue(shared, "common", std::to_string(t) + ":" + std::to_string(r));
        // Reads "T" + t to show the shared record matches keys without case.
        if (store_.ReadJobValue(shared, "T" + std::to_string(t), "") != std::to_string(r))
          ++mismatches;
        // The index must never appear empty while a flush is running.
        if (store_.ListJobs().empty()) ++mismatches;
      }
    });
  }
  for (auto& w : workers) w.join();
  // Stops the flusher only after every worker is done.
  done = true;
  flusher.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(flushFailures.load(), 0);
  EXPECT_GT(flushes.load(), 0);
  ASSERT_TRUE(store_.Flush(JobFile()));

  auto back = Reloaded();
  // Only the workers' jobs are listed; "shared" has a record but no index entry.
  EXPECT_EQ(back->ListJobs().size(), static_cast<size_t>(kThreads));
  for (int t = 0; t < kThreads; ++t) {
    const std::string job = BatchJobKey(base, t);
    EXPECT_TRUE(back->HasJob(job)) << job;
    for (int k = 0; k < kBlocks; ++k) {
      // Round kRounds − 1 = 199 is the last write for each block, so the file must hold
      // t·1,000,000 + 19,900 + k.
      EXPECT_EQ(back->ReadJobValue(job, "currsize" + std::to_string(k), ""),
                std::to_string(t * 1000000 + (kRounds - 1) * 100 + k))
          << job << " block " << k;
    }
    // Each thread's own shared key must hold its last round number.
    EXPECT_EQ(back->ReadJobValue(shared, "t" + std::to_string(t), ""), std::to_string(kRounds - 1));
  }
  const std::string common = back->ReadJobValue(shared, "common", "");
  // The thread that wrote "common" last is not known, but every thread's last write ends in round
  // 199.
  EXPECT_EQ(common.substr(common.find(':') + 1), std::to_string(kRounds - 1)) << common;
}

}  // namespace
}  // namespace halvoreen
