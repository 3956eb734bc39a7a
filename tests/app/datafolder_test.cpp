// The desktop program and its data folder: a job file it may not read and a folder held by
// halvoreen-get stop it before anything is written; halvoreen-get is turned away while it runs; the
// last job-file write at exit is tried again when it fails; the backup copy never replaces a
// copy with less.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/backupcopy.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "tests/support/require_root.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kDesktop = std::string(HALVOREEN_BINARY_DIR) + "/halvoreen";
const std::string kGetProgram = std::string(HALVOREEN_BINARY_DIR) + "/halvoreen-get";

class DesktopDataFolderTest : public SandboxTest {
 protected:
  DesktopDataFolderTest() : runtime_("halvoreen-runtime") {
    chmod(runtime_.path().c_str(), 0700);
    env_ = {{"HALVOREEN_HOME", sandbox_.dir()},
            {"XDG_RUNTIME_DIR", runtime_.path()},
            {"QT_QPA_PLATFORM", "offscreen"}};
  }
  std::unique_ptr<Process> Launch(std::vector<std::string> command, const std::string& log) {
    return std::make_unique<Process>(std::move(command), sandbox_.path(log), env_);
  }
  std::string JobFile() const { return sandbox_.path("Halvoreen.job"); }

  TempDir runtime_;
  EnvList env_;
};

TEST_F(DesktopDataFolderTest, AJobFileItMayNotReadIsSaidAndLeftAlone) {
  // The user starts the desktop after a run under sudo left root's job file behind.
  REQUIRE_ROOT("run the desktop as another user");
  const Account nobody = UnprivilegedAccount();
  ASSERT_EQ(chown(sandbox_.dir().c_str(), nobody.uid, nobody.gid), 0);
  runtime_.GiveTo(nobody.uid, nobody.gid);
  const std::string stored = "[Jobs]\r\n452925000000000=\r\n\r\n";
  WriteFile(JobFile(), stored);
  chmod(JobFile().c_str(), 0600);
  env_.emplace_back("HOME", runtime_.path());
  auto desktop = Launch({"setpriv", "--reuid=" + std::to_string(nobody.uid),
                         "--regid=" + std::to_string(nobody.gid), "--clear-groups", kDesktop},
                        "desktop.log");
  const std::string said = "halvoreen: Can't read the job file " + JobFile() +
                           ": Permission denied. It is left as it is";
  ASSERT_TRUE(WaitUntil([&] { return desktop->log().find(said) != std::string::npos; }, 20000ms))
      << desktop->log();
  // The message box waits for the user; nothing is written meanwhile.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(desktop->Running());
  desktop->Stop();
  EXPECT_EQ(ReadFile(JobFile()), stored);
  struct stat st {};
  ASSERT_EQ(stat(JobFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_FALSE(fs::exists(sandbox_.path("Halvoreen.ini")));
}

TEST_F(DesktopDataFolderTest, TheDesktopAndTheCommandLineNeverShareADataFolder) {
  TempDir www;
  const std::string content = RandomBytes(2 * 1024 * 1024, 50);
  WriteFile(www.file("s.bin"), content);
  // Slow enough (two connections at 128 KiB/s) that a desktop started under a sanitizer still
  // finds the download running.
  NginxPeer nginx(NginxOptions{www.path(), 128 * 1024});
  {
    auto desktop = Launch({kDesktop}, "desktop.log");
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFile(sandbox_.path("Halvoreen.lock")).starts_with("halvoreen "); },
        20000ms))
        << desktop->log();
    auto get = Launch({kGetProgram, "-d", sandbox_.path("dl"), nginx.url("/s.bin")}, "get.log");
    EXPECT_EQ(get->WaitExit(20000ms).value_or(-1), 9) << get->log();
    EXPECT_EQ(get->log(), "halvoreen-get: The data folder " + sandbox_.dir() +
                              " is in use by halvoreen (process " + std::to_string(desktop->pid()) +
                              "). Only one program can use a data folder at a time.\n");
    desktop->Stop();
  }
  auto get = Launch(
      {kGetProgram, "-n", "2", "-d", sandbox_.path("dl"), nginx.url("/limited/s.bin")}, "get2.log");
  ASSERT_TRUE(
      WaitUntil([&] { return get->log().find("Receiving data...") != std::string::npos; }, 20000ms))
      << get->log();
  const std::string jobs = ReadFile(JobFile());
  auto desktop = Launch({kDesktop}, "desktop2.log");
  const std::string said = "halvoreen: The data folder " + sandbox_.dir() +
                           " is in use by halvoreen-get (process " + std::to_string(get->pid()) +
                           ")";
  EXPECT_TRUE(WaitUntil([&] { return desktop->log().find(said) != std::string::npos; }, 20000ms))
      << desktop->log();
  desktop->Stop();
  EXPECT_EQ(get->WaitExit(30000ms).value_or(-1), 0) << get->log();
  EXPECT_EQ(ReadFile(sandbox_.path("dl/s.bin")), content);
  EXPECT_NE(ReadFile(JobFile()), jobs);  // halvoreen-get's own last write, untouched by the desktop
}

class ExitFlushTest : public MainWindowTest {};

TEST_F(ExitFlushTest, AFailedLastWriteIsSaidAndTriedAgain) {
  Open();
  const std::string job = AddJob("http://127.0.0.1:9/x.bin");
  // The job file's place is taken by a folder: the write at exit fails until it is gone.
  fs::create_directories(sandbox_.path("Halvoreen.job/inside"));
  std::vector<std::string> asked;
  w().askRetryJobFile = [&](const std::string& text) {
    asked.push_back(text);
    if (asked.size() == 2) fs::remove_all(sandbox_.path("Halvoreen.job"));
    return true;
  };
  w().close();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0],
            "Can't write the job file " + sandbox_.path("Halvoreen.job") + ": Is a directory");
  std::atomic<bool> stop{false};
  JobStore onDisk(stop);
  ASSERT_TRUE(onDisk.Load(sandbox_.path("Halvoreen.job")));
  EXPECT_EQ(onDisk.ListJobs(), std::vector<std::string>{job});
}

TEST_F(ExitFlushTest, AWindowOverAFolderItCannotUseIsNotBuilt) {
  fs::create_directory(sandbox_.path("Halvoreen.job"));
  TfrmMain window(DataFilesIn(sandbox_.dir()), {});
  ASSERT_TRUE(window.StartupProblem().has_value());
  EXPECT_EQ(
      window.StartupProblem()->rfind(
          "Can't read the job file " + sandbox_.path("Halvoreen.job") + ": Is a directory", 0),
      0u);
  EXPECT_EQ(window.jobList(), nullptr);
  EXPECT_TRUE(fs::is_empty(sandbox_.path("Halvoreen.job")));
}

TEST(BackupCopyTest, ACopyIsMadeWholeOrNotAtAll) {
  Sandbox box;
  const std::string job = box.path("Halvoreen.job"), bak = box.path("halvoreen.job.bak");
  WriteFile(bak, "the last copy");
  // No job file, or one that cannot be read: the copy stays.
  EXPECT_FALSE(CopyJobFileBackup(job, bak));
  fs::create_directory(job);
  EXPECT_FALSE(CopyJobFileBackup(job, bak));
  EXPECT_EQ(ReadFile(bak), "the last copy");
  fs::remove(job);
  WriteFile(job, "[Jobs]\r\n1=\r\n\r\n");
  ASSERT_TRUE(CopyJobFileBackup(job, bak));
  EXPECT_EQ(ReadFile(bak), "[Jobs]\r\n1=\r\n\r\n");
  struct stat st {};
  ASSERT_EQ(stat(bak.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A copy that this user may not read (another user's) is not replaced: tried as that user.
  WriteFile(bak, "root's copy");
  chmod(bak.c_str(), 0600);
  chmod(job.c_str(), 0644);
  chmod(box.dir().c_str(), 0777);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(CopyJobFileBackup(job, bak) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(bak), "root's copy");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(box.dir())) left.push_back(e.path().filename());
  EXPECT_EQ(left.size(), 2u);
}

}  // namespace
}  // namespace halvoreen
