// A server whose file changes while a job downloads it, or between two runs: the job keeps the
// version it began with, asks for ranges of that version only, and halts instead of mixing two
// versions in one file.
#include <gtest/gtest.h>
#include <signal.h>
#include <utime.h>

#include <filesystem>
#include <mutex>

#include "store/jobrecord.h"
#include "store/numbers.h"
#include "tests/app/get/get_fixture.h"
#include "workers/remoteversion.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::chrono_literals;

// One version of the served file and the marks its replies carry.
struct Version {
  std::string content;
  std::string etag;          // empty: none sent
  std::string lastModified;  // empty: none sent
};

// A server with two versions of one file of the same size: the first until `served` requests
// have been answered, the second after. honorIfRange: an If-Range that names another version
// than the current one gets the whole current file (200), as the standard wants; else the range
// is sent whatever If-Range says.
class ChangingServer {
 public:
  ChangingServer(Version first, Version second, size_t served, bool honorIfRange, size_t rate)
      : versions_{std::move(first), std::move(second)},
        switchAfter_(served),
        honor_(honorIfRange),
        rate_(rate),
        server_([this](const Request& r) { return Answer(r); }) {}

  std::string url(const std::string& path) const { return server_.url(path); }
  std::vector<Request> requests() const { return server_.requests(); }
  void SwitchNow() {
    std::lock_guard lock(mutex_);
    switchAfter_ = 0;
  }

 private:
  Reply Answer(const Request& r) {
    size_t v = 0;
    {
      std::lock_guard lock(mutex_);
      v = answered_++ < switchAfter_ ? 0 : 1;
    }
    const Version& now = versions_[v];
    Request asked = r;
    if (honor_ && r.has_header("If-Range") && r.header("If-Range") != now.etag &&
        r.header("If-Range") != now.lastModified) {
      // Not the version the client has: all of the current one.
      asked.headers.clear();
    }
    Reply reply = Reply::File(asked, now.content);
    if (!now.etag.empty()) reply.Header("ETag", now.etag);
    if (!now.lastModified.empty()) reply.Header("Last-Modified", now.lastModified);
    reply.rate = rate_;
    return reply;
  }

  const Version versions_[2];
  std::mutex mutex_;
  size_t answered_ = 0;
  size_t switchAfter_;
  const bool honor_;
  const size_t rate_;
  ScriptedHttpServer server_;  // last: its threads use the members above
};

std::string KeptVersion(const std::string& jobFile) {
  std::atomic<bool> stop{false};
  JobStore store(stop);
  if (!store.Load(jobFile) || store.ListJobs().empty()) return "";
  return JobRecordView(store, store.ListJobs()[0]).Text(jobkey::kRemoteVersion);
}

// The job file counts bytes of the job.
bool ProgressRecorded(const std::string& jobFile) {
  std::atomic<bool> stop{false};
  JobStore store(stop);
  return store.Load(jobFile) && !store.ListJobs().empty() &&
         IntegerOr(store.ReadJobValue(store.ListJobs()[0], "currsize", "0"), 0) > 0;
}

constexpr const char* kMonday = "Mon, 01 Jan 2024 10:00:00 GMT";
constexpr const char* kTuesday = "Tue, 02 Jan 2024 10:00:00 GMT";

struct ChangeCase {
  const char* name;
  std::string etagA, etagB;  // the two versions' ETags ("" for none)
  bool dates;                // Last-Modified sent
  bool honorIfRange;
  std::string kept;  // the version the job keeps ("" for none: today's behaviour)
  // The case's name where the test runner names a parameter.
  friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class RemoteChangeTest : public GetTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(RemoteChangeTest, AFileThatChangesDuringTheDownloadHaltsTheJobUnmixed) {
  const ChangeCase& c = GetParam();
  // Larger than the first request, so that the other connections ask for blocks of their own.
  const Version a{RandomBytes(8 * 1024 * 1024, 31), c.etagA, c.dates ? kMonday : ""};
  const Version b{RandomBytes(8 * 1024 * 1024, 32), c.etagB, c.dates ? kTuesday : ""};
  // The first two requests see the first version; the others come later.
  ChangingServer server(a, b, c.kept.empty() ? 1000 : 2, c.honorIfRange, 512 * 1024);
  std::string out;
  const int status = Get({"-n", "4", "-d", Dir(), server.url("/c.bin")}, &out);
  const std::string target = Dir() + "/c.bin";
  if (c.kept.empty()) {
    // Without a version nothing is sent or checked; this server did not change its file.
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(ReadFile(target) == a.content);
    for (const Request& r : server.requests()) EXPECT_FALSE(r.has_header("If-Range")) << r.head;
    return;
  }
  EXPECT_EQ(status, 7) << out;
  EXPECT_NE(out.find("halvoreen-get: Remote file has been changed"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(RecordedBytesDiffer(JobFile(), target, a.content), "");
  EXPECT_EQ(KeptVersion(JobFile()), c.kept);
  // Every range request after the first asked for the kept version only.
  const std::vector<Request> requests = server.requests();
  ASSERT_GE(requests.size(), 3u);
  for (size_t i = 1; i < requests.size(); ++i) {
    if (requests[i].has_header("Range")) {
      EXPECT_EQ(requests[i].header("If-Range"), c.kept) << requests[i].head;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RemoteChangeTest,
    ::testing::Values(ChangeCase{"etag", "\"a\"", "\"b\"", true, true, "\"a\""},
                      // The changed version's 206 names another ETag.
                      ChangeCase{"etag_ignoring_if_range", "\"a\"", "\"b\"", true, false, "\"a\""},
                      ChangeCase{"date", "", "", true, true, kMonday},
                      ChangeCase{"date_ignoring_if_range", "", "", true, false, kMonday},
                      // A weak ETag is no version to resume on: the date stands for it.
                      ChangeCase{"weak_etag", "W/\"a\"", "W/\"b\"", true, true, kMonday},
                      ChangeCase{"no_version", "W/\"a\"", "W/\"a\"", false, true, ""}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(GetTest, AFileThatChangedBetweenTwoRunsHaltsTheResumedJob) {
  const Version a{RandomBytes(4 * 1024 * 1024, 33), "\"a\"", kMonday};
  const Version b{RandomBytes(4 * 1024 * 1024, 34), "\"b\"", kTuesday};
  ChangingServer server(a, b, 1000000, true, 512 * 1024);
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=64\r\n");
  {
    auto p = Start({"-n", "2", "-d", Dir(), server.url("/r.bin")}, "first.log");
    ASSERT_TRUE(WaitUntil([&] { return ProgressRecorded(JobFile()); }, 20s));
    kill(p->pid(), SIGINT);
    ASSERT_EQ(p->WaitExit(30s).value_or(-1), 130) << p->log();
  }
  server.SwitchNow();
  std::string out;
  EXPECT_EQ(Get({server.url("/r.bin")}, &out), 7) << out;
  EXPECT_NE(out.find("halvoreen-get: Remote file has been changed"), std::string::npos) << out;
  EXPECT_EQ(RecordedBytesDiffer(JobFile(), Dir() + "/r.bin", a.content), "");
  EXPECT_FALSE(std::filesystem::exists(Dir() + "/r.bin"));
  // The same on every later run.
  EXPECT_EQ(Get({server.url("/r.bin")}, &out), 7) << out;
}

TEST_F(GetTest, AnFtpFileWithAnotherModificationTimeHaltsTheResumedJob) {
  TempDir files;
  const std::string a = RandomBytes(3 * 1024 * 1024, 35), b = RandomBytes(3 * 1024 * 1024, 36);
  WriteFile(files.file("m.bin"), a);
  FtpPeer server({.root = files.path(), .rate = 512 * 1024});
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=64\r\n");
  {
    auto p = Start({"-n", "2", "-d", Dir(), server.url("/m.bin")}, "first.log");
    ASSERT_TRUE(WaitUntil([&] { return ProgressRecorded(JobFile()); }, 20s));
    kill(p->pid(), SIGINT);
    ASSERT_EQ(p->WaitExit(30s).value_or(-1), 130) << p->log();
  }
  EXPECT_TRUE(KeptVersion(JobFile()).starts_with("MDTM ")) << KeptVersion(JobFile());
  // The same size, another content and modification time.
  WriteFile(files.file("m.bin"), b);
  utimbuf later{1700000000, 1700000000};
  ASSERT_EQ(utime(files.file("m.bin").c_str(), &later), 0);
  std::string out;
  EXPECT_EQ(Get({server.url("/m.bin")}, &out), 7) << out;
  EXPECT_NE(out.find("halvoreen-get: Remote file has been changed"), std::string::npos) << out;
  EXPECT_EQ(RecordedBytesDiffer(JobFile(), Dir() + "/m.bin", a), "");
}

}  // namespace
}  // namespace halvoreen
