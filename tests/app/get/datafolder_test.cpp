// halvoreen-get and its data folder when the machine fails: a job file it may not read, a full
// data folder, stale temporary files, and a second program on the same folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "store/jobstore.h"
#include "tests/app/get/get_fixture.h"
#include "tests/support/tmpfs.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Files of a folder by name, sorted.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes into path until the file system is full.
void FillUp(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string chunk(4096, 'f');
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  close(fd);
}

std::unique_ptr<JobStore> LoadJobs(const std::string& path, std::atomic<bool>& stop) {
  auto store = std::make_unique<JobStore>(stop);
  EXPECT_TRUE(store->Load(path));
  return store;
}

class DataFolderTest : public GetTest {};

TEST_F(DataFolderTest, AJobFileItMayNotReadStopsItAndIsLeftAlone) {
  // As a user after a run under sudo (the file is root's), after a chmod 000, or with a folder
  // in the file's place: the program says which file and why, and writes nothing.
  REQUIRE_ROOT("run the program as another user");
  asNobody_ = true;
  const Account nobody = UnprivilegedAccount();
  ASSERT_EQ(chown(sandbox_.dir().c_str(), nobody.uid, nobody.gid), 0);
  const std::string stored = "[Jobs]\r\n452925000000000=\r\n\r\n";
  const struct Case {
    const char* what;
    std::function<void()> plant;
    const char* reason;
  } cases[] = {
      {"root's 0600 file",
       [&] {
         WriteFile(JobFile(), stored);
         chmod(JobFile().c_str(), 0600);
       },
       "Permission denied"},
      {"the user's own file of mode 000",
       [&] {
         WriteFile(JobFile(), stored);
         ASSERT_EQ(chown(JobFile().c_str(), nobody.uid, nobody.gid), 0);
         chmod(JobFile().c_str(), 0);
       },
       "Permission denied"},
      {"a folder", [&] { fs::create_directory(JobFile()); }, "Is a directory"},
  };
  TempDir www;
  WriteFile(www.file("u.bin"), RandomBytes(100000, 40));
  NginxPeer nginx({www.path()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(JobFile());
    c.plant();
    struct stat before {};
    ASSERT_EQ(lstat(JobFile().c_str(), &before), 0);
    std::string out;
    EXPECT_EQ(Get({"-d", Dir(), nginx.url("/u.bin")}, &out), 8) << out;
    EXPECT_EQ(out.rfind("halvoreen-get: Can't read the job file " + JobFile() + ": " + c.reason +
                            ". It is left as it is",
                        0),
              0u)
        << out;
    struct stat after {};
    ASSERT_EQ(lstat(JobFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(ReadFile(JobFile()), stored);
    }
    EXPECT_EQ(FilesIn(home_),
              (std::vector<std::string>{"Halvoreen.job", "Halvoreen.lock", "get.log"}));
    EXPECT_EQ(nginx.access_log(), "");
  }
}

class FullDataFolderTest : public GetTest {
 protected:
  void SetUp() override {
    REQUIRE_ROOT("mount a tmpfs");
    ASSERT_TRUE(disk_.mounted());
    home_ = disk_.path();
    // Flushes by small volumes, so that a run tries many times.
    WriteFile(disk_.file("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=64\r\n");
    content_ = RandomBytes(2 * 1024 * 1024, 41);
    server_ = std::make_unique<ScriptedHttpServer>([this](const Request& r) {
      Reply reply = Reply::File(r, content_);
      reply.rate = 1024 * 1024;
      return reply;
    });
  }
  std::vector<std::string> TempFiles() {
    std::vector<std::string> found;
    for (const std::string& name : FilesIn(home_))
      if (name.find(".tmp") != std::string::npos) found.push_back(name);
    return found;
  }
  TmpfsMount disk_{256 * 1024};
  std::string content_;
  std::unique_ptr<ScriptedHttpServer> server_;
};

TEST_F(FullDataFolderTest, ANewJobIsNotDownloadedWhenItCannotBeRecorded) {
  FillUp(disk_.file("filler"));
  std::string out;
  EXPECT_EQ(Get({"-d", Dir(), server_->url("/n.bin")}, &out), 8) << out;
  EXPECT_NE(out.find("halvoreen-get: Can't write the job file " + JobFile() +
                     ": No space left on device"),
            std::string::npos)
      << out;
  // The first request may be on its way while the job file is written; no data is taken.
  EXPECT_LE(server_->request_count(), 1u);
  EXPECT_FALSE(fs::exists(Dir() + "/n.bin.qvd"));
  EXPECT_FALSE(fs::exists(Dir() + "/n.bin"));
  EXPECT_FALSE(fs::exists(JobFile()));
  EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(FullDataFolderTest, FailedWritesAreReportedAndLeaveTheLastGoodFile) {
  // The job is recorded while there is room; then the data folder fills up.
  std::string out;
  ASSERT_EQ(Get({"-n", "2", "-d", Dir(), server_->url("/f.bin")}, &out, {}), 0) << out;
  fs::remove(Dir() + "/f.bin");
  std::atomic<bool> stop{false};
  const std::string before = ReadFile(JobFile());
  ASSERT_EQ(LoadJobs(JobFile(), stop)->ListJobs().size(), 1u);
  FillUp(disk_.file("filler"));
  // A job file that says "finished" makes the run start over: the whole file is fetched again
  // while no write of the job file succeeds.
  EXPECT_EQ(Get({server_->url("/f.bin")}, &out), 8) << out;
  const std::string failure = "Can't write the job file " + JobFile() + ": No space left on device";
  EXPECT_NE(out.find(failure + "\n"), std::string::npos) << out;  // the job's log line
  EXPECT_NE(
      out.find("halvoreen-get: " + failure + " (the file itself is complete: " + Dir() + "/f.bin)"),
      std::string::npos)
      << out;
  EXPECT_EQ(out.find("resumes where it stopped"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(JobFile()), before);
  EXPECT_EQ(TempFiles(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(Dir() + "/f.bin"), content_);
}

TEST_F(FullDataFolderTest, AWriteIsTriedAgainAtTheNextFlush) {
  std::string out;
  ASSERT_EQ(Get({"-n", "2", "-d", Dir(), server_->url("/r.bin")}, &out, {}), 0) << out;
  fs::remove(Dir() + "/r.bin");
  FillUp(disk_.file("filler"));
  auto p = Start({"-v", server_->url("/r.bin")}, "r.log");
  // Once the first failure is logged, space comes back: a later flush writes the file.
  ASSERT_TRUE(
      WaitUntil([&] { return p->log().find("Can't write the job file") != std::string::npos; },
                std::chrono::seconds(20)))
      << p->log();
  fs::remove(disk_.file("filler"));
  EXPECT_EQ(p->WaitExit(std::chrono::seconds(60)).value_or(-1), 0) << p->log();
  EXPECT_NE(p->log().find("[Error] #0 Can't write the job file " + JobFile() +
                          ": No space left on device"),
            std::string::npos)
      << p->log();
  EXPECT_NE(p->log().find("[Info] #0 The job file is written again"), std::string::npos)
      << p->log();
  std::atomic<bool> stop{false};
  auto store = LoadJobs(JobFile(), stop);
  EXPECT_EQ(store->ReadJobValue(store->ListJobs().at(0), "Phase", ""), "4");
  EXPECT_EQ(ReadFile(Dir() + "/r.bin"), content_);
  EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(DataFolderTest, TemporaryFilesOfAKilledWriteAreRemovedAtStart) {
  WriteFile(sandbox_.path("Halvoreen.job.tmpQ8x2Lm"), "a job file cut short by a kill");
  WriteFile(sandbox_.path("Halvoreen.ini.tmpQ8x2Lm"), "[BaseOpt");
  TempDir www;
  WriteFile(www.file("t.bin"), RandomBytes(50000, 42));
  NginxPeer nginx({www.path()});
  std::string out;
  ASSERT_EQ(Get({"-d", Dir(), nginx.url("/t.bin")}, &out), 0) << out;
  EXPECT_EQ(FilesIn(sandbox_.dir()),
            (std::vector<std::string>{"Halvoreen.job", "Halvoreen.lock", "dl", "get.log"}));
}

TEST_F(DataFolderTest, OneProgramAtATimeAndAKilledOneBlocksNobody) {
  const std::string content = RandomBytes(2 * 1024 * 1024, 43);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 1024 * 1024;
    return reply;
  });
  auto first = Start({"-n", "2", "-d", Dir(), server.url("/a.bin")}, "a.log");
  ASSERT_TRUE(WaitUntil([&] { return first->log().find("Receiving data...") != std::string::npos; },
                        std::chrono::seconds(20)));
  std::string out;
  EXPECT_EQ(Get({"-d", Dir(), server.url("/b.bin")}, &out), 9) << out;
  EXPECT_EQ(out, "halvoreen-get: The data folder " + sandbox_.dir() +
                     " is in use by halvoreen-get (process " + std::to_string(first->pid()) +
                     "). Only one program can use a data folder at a time.\n");
  EXPECT_EQ(first->WaitExit(std::chrono::seconds(30)).value_or(-1), 0) << first->log();
  std::atomic<bool> stop{false};
  auto store = LoadJobs(JobFile(), stop);
  ASSERT_EQ(store->ListJobs().size(), 1u);
  EXPECT_EQ(store->ReadJobValue(store->ListJobs()[0], "URL", ""), server.url("/a.bin"));
  EXPECT_EQ(store->ReadJobValue(store->ListJobs()[0], "Phase", ""), "4");
  for (const Request& r : server.requests()) EXPECT_EQ(r.path(), "/a.bin");

  // The kernel lets go of a killed holder's lock: the next program starts at once.
  auto killed = Start({"-d", Dir(), server.url("/c.bin")}, "c.log");
  ASSERT_TRUE(
      WaitUntil([&] { return killed->log().find("Receiving data...") != std::string::npos; },
                std::chrono::seconds(20)));
  kill(killed->pid(), SIGKILL);
  killed->WaitExit(std::chrono::seconds(10));
  server.SetHandler(ServeFile(content));
  EXPECT_EQ(Get({server.url("/c.bin")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(Dir() + "/c.bin"), content);
}

}  // namespace
}  // namespace halvoreen
