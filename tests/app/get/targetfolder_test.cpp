// halvoreen-get and the files it makes when the machine fails: a full or unusable target
// folder, absurd declared sizes, a stop during allocation, write errors, planted links, a
// finished file removed or its completion cut off by a kill, a partial file cut short, and the
// order of syncs and job-file writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "store/jobstore.h"
#include "store/textforms.h"
#include "tests/app/get/get_fixture.h"
#include "tests/support/tmpfs.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reply to the size probe (and anything else) that declares a file of size bytes.
Handler DeclaresSize(int64_t size) {
  return [size](const Request&) {
    Reply r = Reply::Status(206, "ab");
    r.Header("Content-Type", "application/octet-stream");
    r.Header("Content-Range", "bytes 1-2/" + std::to_string(size));
    return r;
  };
}

// A file of size bytes that holds none on disk.
void SparseFile(const std::string& path, int64_t size) {
  WriteFile(path, "");
  fs::resize_file(path, static_cast<uintmax_t>(size));
}

std::string LastLine(const std::string& out) {
  std::string trimmed = out;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  return trimmed.substr(trimmed.rfind('\n') + 1);
}

class TargetFolderTest : public GetTest {
 protected:
  void SetUp() override { REQUIRE_ROOT("mount tmpfs folders"); }
};

TEST_F(TargetFolderTest, AFolderWithoutRoomHaltsTheJobBeforeAnythingIsWritten) {
  const std::string content = RandomBytes(5 * 1024 * 1024, 60);
  TmpfsMount small(2 * 1024 * 1024);
  TmpfsMount noInodes(1024 * 1024, "nr_inodes=1");
  ASSERT_TRUE(small.mounted() && noInodes.mounted());
  const struct Case {
    const char* what;
    std::string dir;
    const TmpfsMount* disk;
    std::string message;  // the start of the program's last line
  } cases[] = {
      {"not enough space", small.path(), &small,
       "halvoreen-get: Not enough free space for the file: 5,242,880 bytes needed, "},
      {"no inode left", noInodes.path(), &noInodes,
       "halvoreen-get: Can't create the partial file " + noInodes.path() +
           "/f.bin.qvd: No space left on device"},
      {"a folder that cannot be made", "/proc/x", nullptr,
       "halvoreen-get: Can't create the partial file /proc/x/f.bin.qvd: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedHttpServer server(ServeFile(content));
    fs::remove(JobFile());
    std::string out;
    EXPECT_EQ(Get({"-n", "4", "-d", c.dir, server.url("/f.bin")}, &out), 3) << out;
    EXPECT_EQ(LastLine(out).rfind(c.message, 0), 0u) << out;
    EXPECT_EQ(server.request_count(), 1u);  // the size probe, and no retry
    if (c.disk) {
      EXPECT_LT(c.disk->UsedBytes(), 64 * 1024);
      EXPECT_FALSE(fs::exists(c.disk->file("f.bin.qvd")));
    }
  }
}

TEST_F(TargetFolderTest, AbsurdSizesHaltBeforeAnyAllocation) {
  TmpfsMount disk(64 * 1024 * 1024);
  ASSERT_TRUE(disk.mounted());
  TempDir www;
  // Sparse files: the FTP server states their size without holding their bytes.
  const int64_t kFiveGiB = int64_t{5} << 30, kEightTiB = int64_t{8} << 40, kHuge = int64_t{1} << 62;
  SparseFile(www.file("five.bin"), kFiveGiB);
  SparseFile(www.file("eight.bin"), kEightTiB);
  FtpPeer ftp({www.path()});
  const struct Case {
    const char* what;
    std::function<std::string()> url;
    int64_t size;
    std::string dir;
  } cases[] = {
      {"2^62 bytes over HTTP", [] { return std::string(); }, kHuge, disk.path()},
      {"5 GiB with a short body over HTTP", [] { return std::string(); }, kFiveGiB, disk.path()},
      {"8 TiB over FTP", [&] { return ftp.url("/eight.bin"); }, kEightTiB, disk.path()},
      {"5 GiB over FTP", [&] { return ftp.url("/five.bin"); }, kFiveGiB, disk.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedHttpServer server(DeclaresSize(c.size));
    const std::string url = c.url().empty() ? server.url("/big.bin") : c.url();
    fs::remove(JobFile());
    const auto started = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(Get({"-n", "2", "-d", c.dir, url}, &out), 3) << out;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_NE(LastLine(out).find(": " + ThousandsText(c.size) + " bytes needed, "),
              std::string::npos)
        << out;
    for (const auto& e : fs::directory_iterator(c.dir))
      EXPECT_NE(e.path().extension(), ".qvd") << e.path();
  }
  EXPECT_LT(disk.UsedBytes(), 64 * 1024);
}

TEST_F(TargetFolderTest, CtrlCEndsAnAllocationByZeroWrites) {
  // A file system without fallocate, and a slow one: the file is filled with zeros step by step
  // (in a small tmpfs of its own: whatever goes wrong, the machine's disk is not filled).
  TmpfsMount disk(64 * 1024 * 1024);
  ASSERT_TRUE(disk.mounted());
  const std::string dir = disk.file("dl");
  TempDir www;
  const int64_t size = 48 << 20;
  SparseFile(www.file("z.bin"), size);
  NginxPeer nginx({www.path()});
  FtpPeer ftp({www.path()});
  const EnvList faults = {{"LD_PRELOAD", kFaultShim},
                          {"HALVOREEN_FAULT_NO_FALLOCATE", "1"},
                          {"HALVOREEN_FAULT_WRITE_DELAY_MS", "100"}};
  for (const std::string& url : {nginx.url("/z.bin"), ftp.url("/z.bin")}) {
    SCOPED_TRACE(url);
    fs::remove_all(dir);
    fs::remove(JobFile());
    auto p = Start({"-d", dir, url}, "z.log", faults);
    ASSERT_TRUE(WaitUntil(
        [&] { return p->log().find("Create File...1,048,576") != std::string::npos; }, 20s))
        << p->log();
    kill(p->pid(), SIGINT);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(p->WaitExit(10s).value_or(-1), 130) << p->log();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/z.bin.qvd").c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 16 << 20);
    EXPECT_EQ(p->log().find("Create File..." + ThousandsText(size)), std::string::npos) << p->log();
  }
}

TEST_F(TargetFolderTest, AWriteErrorHaltsTheJobWithItsReason) {
  const std::string content = RandomBytes(2 * 1024 * 1024, 61);
  const struct Case {
    const char* fault;
    const char* reason;
  } cases[] = {{"28@300000", "No space left on device"}, {"5@300000", "Input/output error"}};
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=64\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    fs::remove_all(Dir());
    fs::remove(JobFile());
    ScriptedHttpServer server([&](const Request& r) {
      Reply reply = Reply::File(r, content);
      reply.rate = 2 * 1024 * 1024;
      return reply;
    });
    std::string out;
    EXPECT_EQ(Get({"-n", "2", "-d", Dir(), server.url("/w.bin")}, &out,
                  {{"LD_PRELOAD", kFaultShim}, {"HALVOREEN_FAULT_WRITE_ERROR", c.fault}}),
              3)
        << out;
    EXPECT_EQ(LastLine(out),
              "halvoreen-get: Can't write the partial file " + Dir() + "/w.bin.qvd: " + c.reason);
    EXPECT_LE(server.request_count(), 4u);  // two probes, two transfers: no restarts
    EXPECT_EQ(RecordedBytesDiffer(JobFile(), Dir() + "/w.bin", content), "");
    // The job goes on from what it has once the disk is well again.
    EXPECT_EQ(Get({server.url("/w.bin")}, &out), 0) << out;
    EXPECT_EQ(ReadFile(Dir() + "/w.bin"), content);
  }
}

TEST_F(TargetFolderTest, APlantedLinkIsNeverFollowed) {
  const std::string content = RandomBytes(3 * 1024 * 1024, 62);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 1024 * 1024;
    return reply;
  });
  TempDir outside;
  const std::string victim = outside.file("victim.txt");
  WriteFile(victim, "not yours");
  fs::create_directories(Dir());
  std::string out;
  // A first run: the partial file's name is a link to a file elsewhere. The name is taken: the
  // job's file gets another.
  const std::string planted = Dir() + "/f.bin.qvd";
  fs::create_symlink(victim, planted);
  EXPECT_EQ(Get({"-d", Dir(), server.url("/f.bin")}, &out), 0) << out;
  EXPECT_EQ(LastLine(out), Dir() + "/f (1).bin");
  EXPECT_EQ(ReadFile(Dir() + "/f (1).bin"), content);
  EXPECT_EQ(ReadFile(victim), "not yours");
  EXPECT_TRUE(fs::is_symlink(planted));
  // A resumed run: the partial file is swapped for a link between two runs.
  const std::string partial = Dir() + "/l.bin.qvd";
  auto p = Start({"-d", Dir(), server.url("/l.bin")}, "l.log");
  ASSERT_TRUE(
      WaitUntil([&] { return p->log().find("Receiving data...") != std::string::npos; }, 20s));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(partial); }, 20s)) << p->log();
  kill(p->pid(), SIGINT);
  ASSERT_EQ(p->WaitExit(20s).value_or(-1), 130) << p->log();
  fs::remove(partial);
  fs::create_symlink(victim, partial);
  EXPECT_EQ(Get({server.url("/l.bin")}, &out), 3) << out;
  EXPECT_EQ(LastLine(out),
            "halvoreen-get: Can't open the partial file " + partial + ": it is a symbolic link");
  EXPECT_EQ(ReadFile(victim), "not yours");
  EXPECT_TRUE(fs::is_symlink(partial));
  EXPECT_FALSE(fs::exists(Dir() + "/l.bin"));
}

TEST_F(TargetFolderTest, AFinishedFileTheUserRemovedIsFetchedAgain) {
  TempDir www;
  const std::string content = RandomBytes(400000, 63);
  WriteFile(www.file("g.bin"), content);
  NginxPeer nginx({www.path()});
  std::string out;
  ASSERT_EQ(Get({"-n", "3", "-d", Dir(), nginx.url("/g.bin")}, &out), 0) << out;
  fs::remove(Dir() + "/g.bin");
  EXPECT_EQ(Get({nginx.url("/g.bin")}, &out), 0) << out;
  EXPECT_NE(out.find("The finished file is gone, the download starts again: " + Dir() + "/g.bin"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Already complete"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(Dir() + "/g.bin"), content);
  EXPECT_EQ(Get({nginx.url("/g.bin")}, &out), 0) << out;
  EXPECT_EQ(out, "Already complete: " + Dir() + "/g.bin\n" + Dir() + "/g.bin\n");
}

TEST_F(TargetFolderTest, AKillAroundTheFinalRenameLosesNoCompletion) {
  const std::string content = RandomBytes(1500000, 64);
  for (const char* when : {"after", "before"}) {
    SCOPED_TRACE(when);
    fs::remove_all(Dir());
    fs::remove(JobFile());
    ScriptedHttpServer server(ServeFile(content));
    std::string out;
    EXPECT_EQ(Get({"-n", "3", "-d", Dir(), server.url("/r.bin")}, &out,
                  {{"LD_PRELOAD", kFaultShim}, {"HALVOREEN_FAULT_KILL_AT_RENAME", when}}),
              128 + SIGKILL)
        << out;
    const size_t requests = server.request_count();
    EXPECT_EQ(Get({server.url("/r.bin")}, &out), 0) << out;
    EXPECT_EQ(ReadFile(Dir() + "/r.bin"), content);
    EXPECT_FALSE(fs::exists(Dir() + "/r.bin.qvd"));
    if (std::string(when) == "after") {
      // Nothing is fetched again: the file in place is recognised.
      EXPECT_EQ(out, "Already complete: " + Dir() + "/r.bin\n" + Dir() + "/r.bin\n");
      EXPECT_EQ(server.request_count(), requests);
    }
    EXPECT_EQ(Get({server.url("/r.bin")}, &out), 0) << out;
    EXPECT_EQ(out, "Already complete: " + Dir() + "/r.bin\n" + Dir() + "/r.bin\n");
  }
}

TEST_F(TargetFolderTest, APartialFileCutShortIsFetchedFromWhereItEnds) {
  const std::string content = RandomBytes(4 * 1024 * 1024, 65);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 1024 * 1024;
    return reply;
  });
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=64\r\n");
  auto p = Start({"-n", "2", "-d", Dir(), server.url("/t.bin")}, "t.log");
  std::atomic<bool> stop{false};
  auto recorded = [&](int k) {
    JobStore store(stop);
    if (!store.Load(JobFile()) || store.ListJobs().empty()) return int64_t{0};
    const auto b = JobRecordView(store, store.ListJobs()[0]).Block(k);
    return b ? b->done : int64_t{0};
  };
  ASSERT_TRUE(WaitUntil([&] { return recorded(0) > 400000 && recorded(1) > 0; }, 20s)) << p->log();
  kill(p->pid(), SIGKILL);
  p->WaitExit(10s);
  // The file loses its end, and with it bytes its blocks count (a crash, a full disk, a hand).
  const int64_t cut = recorded(0) / 2;
  fs::resize_file(Dir() + "/t.bin.qvd", static_cast<uintmax_t>(cut));
  server.SetHandler(ServeFile(content));
  std::string out;
  EXPECT_EQ(Get({server.url("/t.bin")}, &out), 0) << out;
  EXPECT_NE(out.find("The partial file is shorter than the job: " + ThousandsText(cut) +
                     " of 4,194,304 bytes"),
            std::string::npos)
      << out;
  WriteFile(sandbox_.path("t.src"), content);
  EXPECT_EQ(Sha256OfFile(Dir() + "/t.bin"), Sha256OfFile(sandbox_.path("t.src")));
}

TEST_F(TargetFolderTest, ThePartialFileIsSyncedBeforeAJobFileCountsIt) {
  const std::string content = RandomBytes(2 * 1024 * 1024, 66);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 256 * 1024;  // some seconds: job-file writes come at most once a second
    return reply;
  });
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=64\r\n");
  const std::string trace = sandbox_.path("trace");
  std::string out;
  ASSERT_EQ(Get({"-n", "2", "-d", Dir(), server.url("/s.bin")}, &out,
                {{"LD_PRELOAD", kFaultShim}, {"HALVOREEN_FAULT_TRACE", trace}}),
            0)
      << out;
  // A job-file write during the download that may count new bytes (some were written since the
  // write before it) comes after a sync of the partial file.
  const std::string partial = Dir() + "/s.bin.qvd";
  std::istringstream lines(ReadFile(trace));
  std::string line;
  bool written = false, synced = false, finished = false;
  int jobFileWrites = 0;
  while (std::getline(lines, line)) {
    if (line == "write " + partial) written = true;
    if (line == "sync " + partial) synced = true;
    if (line.starts_with("rename " + partial + " ")) finished = true;
    if (!line.starts_with("rename ") || !line.ends_with(" " + JobFile()) || !written || finished)
      continue;
    ++jobFileWrites;
    EXPECT_TRUE(synced) << "job file write " << jobFileWrites << " without a sync before it";
    written = synced = false;
  }
  EXPECT_TRUE(finished);
  EXPECT_GE(jobFileWrites, 2);
}

}  // namespace
}  // namespace halvoreen
