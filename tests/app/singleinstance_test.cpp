// Two copies of the program: the second hands its command line to the first and ends, a lock
// left by a killed copy does not keep the next one from starting.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/instancelock.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::chrono_literals;

class SingleInstanceTest : public SandboxTest {
 protected:
  SingleInstanceTest() : runtime_("halvoreen-runtime") {
    chmod(runtime_.path().c_str(), 0700);
    env_ = {{"HALVOREEN_HOME", sandbox_.dir()},
            {"XDG_RUNTIME_DIR", runtime_.path()},
            {"QT_QPA_PLATFORM", "offscreen"}};
  }
  std::unique_ptr<Process> Launch(const std::string& log, std::vector<std::string> args = {}) {
    args.insert(args.begin(), std::string(HALVOREEN_BINARY_DIR) + "/halvoreen");
    return std::make_unique<Process>(std::move(args), sandbox_.path(log), env_);
  }
  bool LockHeld() { return std::filesystem::exists(runtime_.file("Pellorin")); }

  TempDir runtime_;
  EnvList env_;
};

TEST_F(SingleInstanceTest, SecondCopyEndsAndAStaleLockDoesNotBlock) {
  auto first = Launch("first.log");
  for (int i = 0; i < 200 && !LockHeld(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(LockHeld()) << first->log();

  // Without arguments the second asks the first to show its window; with "addurl" it hands
  // over the address, and the first answers that its add-job dialog opened. A second address
  // meets that open dialog and is dropped, which the third start reports.
  auto second = Launch("second.log");
  EXPECT_EQ(second->WaitExit(15000ms), 0) << second->log();
  auto handing =
      Launch("handing.log", {"addurl", "http://127.0.0.1:1/a.zip\vA\vhttp://127.0.0.1:1/"});
  EXPECT_EQ(handing->WaitExit(15000ms), 0) << handing->log();
  auto dropped =
      Launch("dropped.log", {"addurl", "http://127.0.0.1:1/b.zip\vB\vhttp://127.0.0.1:1/"});
  EXPECT_EQ(dropped->WaitExit(15000ms), 1);
  EXPECT_NE(dropped->log().find("a dialog is open"), std::string::npos) << dropped->log();
  EXPECT_TRUE(first->Running());

  // A crash leaves the lock file behind.
  kill(first->pid(), SIGKILL);
  ASSERT_TRUE(first->WaitExit(5000ms).has_value());
  ASSERT_TRUE(LockHeld());
  auto third = Launch("third.log");
  EXPECT_FALSE(third->WaitExit(3000ms).has_value()) << third->log();
  EXPECT_TRUE(third->Running());
  third->Stop();
}

TEST_F(SingleInstanceTest, LockIsPerFolder) {
  InstanceLock a(QString::fromStdString(runtime_.path()));
  InstanceLock b(QString::fromStdString(runtime_.path()));
  EXPECT_TRUE(a.TryLock());
  EXPECT_TRUE(a.path().endsWith("/Pellorin"));
  // QLockFile is per process: a second holder in this process is refused as well.
  EXPECT_FALSE(b.TryLock());
}

}  // namespace
}  // namespace halvoreen
