// halvoreen-nm-host run as the browsers run it: native-messaging frames on standard input, the
// hand-off texts arriving at a real socket listener, JSON answers on standard output. Without
// a listener it starts the desktop program and waits for its socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "integration/channel/handoffsocket.h"
#include "integration/channel/nativemessage.h"
#include "tests/support/handoff_listener.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Ended (a zombie counts: whoever reaps the orphans may be slow to).
bool Gone(pid_t pid) {
  // Signal 0 only tests whether the process exists; if even that fails, the process is gone.
  if (kill(pid, 0) != 0) return true;
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the `)` that ends the command name. `rfind` finds the last one, since
  // the name itself may hold a `)`. The letter sits two characters on, after a space, and a file
  // that cannot be read counts as gone.
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || stat.substr(paren + 2, 1) == "Z";
}

std::string Frame(const std::string& json) {
  // Native messaging puts the length first as four bytes in the machine's byte order, which
  // `memcpy` of a `uint32_t` gives; for `{}` that is `02 00 00 00` on a little-endian machine.
  const auto length = static_cast<uint32_t>(json.size());
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &length, 4);
  return bytes + json;
}

class NativeHostTest : public SandboxTest {
 protected:
  NativeHostTest() : runtime_("halvoreen-runtime") {
    // The runtime folder is limited to its owner before the host and listener create the socket in
    // it.
    chmod(runtime_.path().c_str(), 0700);
    // The host (and a program it starts) finds the socket through the environment.
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    setenv("HALVOREEN_HOME", sandbox_.dir().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  // Runs the host on input; returns its answers and sets exit_.
  std::vector<std::string> Run(const std::string& input) {
    WriteText(sandbox_.path("in.bin"), input);
    const std::string host = std::string(HALVOREEN_BINARY_DIR) + "/halvoreen-nm-host";
    // The shell feeds the input file to the host and sends its two outputs to files; `$0` to `$3`
    // are the four arguments after the script. The run may take up to 60000 ms.
    exit_ =
        RunCommand({"sh", "-c", "\"$0\" < \"$1\" > \"$2\" 2> \"$3\"", host, sandbox_.path("in.bin"),
                    sandbox_.path("out.bin"), sandbox_.path("err.txt")},
                   sandbox_.path("run.log"), 60000ms);
    std::vector<std::string> answers;
    const int fd = open(sandbox_.path("out.bin").c_str(), O_RDONLY);
    std::string message;
    while (ReadNativeMessage(fd, message) == NativeReadStatus::kMessage) answers.push_back(message);
    close(fd);
    return answers;
  }
  TempDir runtime_;
  int exit_ = -1;
};

TEST_F(NativeHostTest, FramesInTextsOutAndAnAnswerForEach) {
  HandOffListener listener(HandOffSocketPath());
  const std::vector<std::string> answers = Run(
      Frame(
          R"({"kind":"link","url":"http://h/a.zip","comment":"File A","referer":"http://h/page.html"})") +
      Frame(
          R"({"kind":"list","referer":"http://h/page.html","links":[{"url":"http://h/a.zip","comment":"File A"},)"
          R"({"url":"mailto:x@h","comment":"Mail"},{"url":"ftp://h/b.iso","comment":"B \u000b C"}]})") +
      Frame("not json") + Frame(R"({"kind":"movie"})") +
      Frame(R"({"kind":"list","links":"none"})") + Frame(R"({"kind":"link","url":42})") +
      Frame(R"({"kind":"link","url":""})") + Frame(R"({"kind":"link","url":"http://h/last"})"));
  EXPECT_EQ(exit_, 0) << ReadText(sandbox_.path("err.txt"));
  ASSERT_EQ(answers.size(), 8u);
  // Frames 0, 1 and 7 are accepted. Frames 2 to 6 are rejected in turn: not JSON, an unknown kind,
  // links that are not a list, a number as the address, and an empty address.
  for (size_t i : {0u, 1u, 7u}) EXPECT_EQ(answers[i], R"({"ok":true,"result":"opened"})") << i;
  for (size_t i = 2; i < 7; ++i) {
    EXPECT_NE(answers[i].find(R"("ok":false)"), std::string::npos) << answers[i];
    EXPECT_NE(answers[i].find(R"("error":)"), std::string::npos) << answers[i];
  }
  const auto frames = listener.frames();
  ASSERT_EQ(frames.size(), 3u);
  // A link is passed on as `URLADD` plus the address, comment and referer, joined by vertical
  // tabs.
  EXPECT_EQ(frames[0].payload, "URLADDhttp://h/a.zip\vFile A\vhttp://h/page.html");
  EXPECT_EQ(frames[1].payload,
            "http://h/page.html\vhttp://h/a.zip\vFile A\vmailto:x@h\vMail\vftp://h/b.iso\vB   C\v");
  // Missing comment and referer still leave their empty fields.
  EXPECT_EQ(frames[2].payload, "URLADDhttp://h/last\v\v");
  for (const auto& f : frames) EXPECT_EQ(f.kind, HandOffKind::kText);
}

TEST_F(NativeHostTest, TellsTheExtensionWhenTheProgramDropsOrRefuses) {
  {
    // Here the listener replies with `kDropped`; the extension must get `dropped`, and when the
    // listener refuses outright, `ok` becomes false.
    HandOffListener dropping(HandOffSocketPath(), static_cast<char>(HandOffReply::kDropped));
    const auto answers = Run(Frame(R"({"kind":"link","url":"http://h/a"})"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find(R"("result":"dropped")"), std::string::npos) << answers[0];
  }
  HandOffListener refusing(HandOffSocketPath(), std::nullopt);
  const auto answers = Run(Frame(R"({"kind":"link","url":"http://h/a"})"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find(R"("ok":false)"), std::string::npos) << answers[0];
}

TEST_F(NativeHostTest, BrokenFramesGetAnErrorAnswer) {
  HandOffListener listener(HandOffSocketPath());
  struct Case {
    const char* what;
    std::string input;
  };
  // Each input must end the host with exit code 1 and one error answer. The first is cut after 12
  // bytes, the 4 length bytes and 8 of the JSON. The second holds only two of the four length
  // bytes. The third announces 0x7fffffff bytes.
  for (const Case& c : std::initializer_list<Case>{
           {"the pipe ends inside a message",
            Frame(R"({"kind":"link","url":"http://h/a"})").substr(0, 12)},
           {"half a length", std::string("\x10\x00", 2)},
           {"a length above the limit", std::string("\xff\xff\xff\x7f", 4) + "{}"}}) {
    const auto answers = Run(c.input);
    EXPECT_EQ(exit_, 1) << c.what;
    ASSERT_EQ(answers.size(), 1u) << c.what;
    EXPECT_NE(answers[0].find(R"("ok":false)"), std::string::npos) << c.what << ": " << answers[0];
  }
  // Closing the pipe at once is no error.
  EXPECT_TRUE(Run("").empty());
  EXPECT_EQ(exit_, 0);
  EXPECT_TRUE(listener.frames().empty());
}

// No listener is set up, so the host must start the desktop program itself and send the link once
// its socket appears.
TEST_F(NativeHostTest, StartsTheProgramWhenNoneRunsAndWaitsForIt) {
  const auto answers =
      Run(Frame(R"({"kind":"link","url":"http://h/a.zip","comment":"A","referer":"http://h/"})"));
  // The program started by the host holds the single-instance lock; its first line is its id.
  const std::string lock = ReadText(runtime_.file("Pellorin"));
  // `atoi` reads the leading digits, so the lock's first line gives the process id; 0 means the
  // lock was not written.
  const pid_t pid = static_cast<pid_t>(std::atoi(lock.c_str()));
  ASSERT_GT(pid, 0) << ReadText(sandbox_.path("err.txt"));
  EXPECT_TRUE(std::filesystem::exists(HandOffSocketPath()));
  kill(pid, SIGTERM);
  // The started program is ended and awaited here, so it does not outlive the test with the
  // sandbox environment.
  EXPECT_TRUE(WaitUntil([pid] { return Gone(pid); }, 10000ms));
  ASSERT_EQ(answers.size(), 1u) << ReadText(sandbox_.path("err.txt"));
  // The started program opened its add-job dialog with the address.
  EXPECT_EQ(answers[0], R"({"ok":true,"result":"opened"})");
  EXPECT_EQ(exit_, 0);
}

}  // namespace
}  // namespace halvoreen
