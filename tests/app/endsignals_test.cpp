// The program asked to end from outside (a logout's SIGTERM, a closed terminal's SIGHUP, Ctrl+C)
// ends as "Exit" does: the jobs stopped, the window's place written, a clean exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "store/settings.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::chrono_literals;

TEST(EndSignals, EachEndsTheProgramInOrder) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    Sandbox sandbox;
    TempDir runtime("halvoreen-runtime");
    chmod(runtime.path().c_str(), 0700);
    const EnvList env = {{"HALVOREEN_HOME", sandbox.dir()},
                         {"XDG_RUNTIME_DIR", runtime.path()},
                         {"QT_QPA_PLATFORM", "offscreen"}};
    Process program({std::string(HALVOREEN_BINARY_DIR) + "/halvoreen"}, sandbox.path("log"), env);
    // The hand-off channel listens once the window is up.
    const std::string socket =
        runtime.path() + "/halvoreen-" + std::to_string(geteuid()) + "/Pellorin";
    for (int i = 0; i < 400 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(socket)) << program.log();
    const std::string ini = sandbox.path("Halvoreen.ini");
    ASSERT_EQ(ReadSetting(ini, "MainForm", "Width", "absent"), "absent");

    kill(program.pid(), signal);
    EXPECT_EQ(program.WaitExit(30000ms), 0) << signal << ": " << program.log();
    EXPECT_NE(ReadSetting(ini, "MainForm", "Width", "absent"), "absent") << signal;
  }
}

}  // namespace
}  // namespace halvoreen
