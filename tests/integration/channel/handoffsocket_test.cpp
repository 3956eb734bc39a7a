// The sending end of the hand-off channel and the folder it lives in, against a listener of
// the test's own.
#include "integration/channel/handoffsocket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/handoff_listener.h"
#include "tests/support/process.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Status = HandOffSendResult::Status;

mode_t Mode(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode;
}

TEST(HandOffFolder, FollowsTheRuntimeFolderElseTheTemporaryOne) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = runtime ? runtime : "";
  const std::string user = "/halvoreen-" + std::to_string(geteuid());
  setenv("XDG_RUNTIME_DIR", "/run/user/42/", 1);
  EXPECT_EQ(HandOffFolder(), "/run/user/42" + user);
  EXPECT_EQ(HandOffSocketPath(), "/run/user/42" + user + "/Pellorin");
  setenv("XDG_RUNTIME_DIR", "relative", 1);  // not a place: ignored
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(HandOffFolder(), "/var/tmp" + user);
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TMPDIR");
  EXPECT_EQ(HandOffFolder(), "/tmp" + user);
  if (runtime) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(HandOffFolder, IsMadePrivateAndRefusedWhenItIsNotTheUsersOwn) {
  TempDir base("halvoreen-channel");
  std::string error;
  const std::string made = base.file("made");
  ASSERT_TRUE(PrepareHandOffFolder(made, error)) << error;
  EXPECT_EQ(Mode(made) & 0777, 0700u);

  const std::string loose = base.file("loose");
  mkdir(loose.c_str(), 0777);
  chmod(loose.c_str(), 0777);
  ASSERT_TRUE(PrepareHandOffFolder(loose, error)) << error;
  EXPECT_EQ(Mode(loose) & 0777, 0700u);

  const std::string link = base.file("link");
  std::filesystem::create_directory_symlink(made, link);
  EXPECT_FALSE(PrepareHandOffFolder(link, error));
  WriteText(base.file("file"), "x");
  EXPECT_FALSE(PrepareHandOffFolder(base.file("file"), error));

  if (RunningAsRoot()) {
    const std::string foreign = base.file("foreign");
    mkdir(foreign.c_str(), 0700);
    const Account other = UnprivilegedAccount();
    ASSERT_EQ(chown(foreign.c_str(), other.uid, other.gid), 0);
    EXPECT_FALSE(PrepareHandOffFolder(foreign, error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    // Nothing is sent into another user's folder, whoever listens there.
    HandOffListener listener(foreign + "/Pellorin");
    ASSERT_EQ(chown(foreign.c_str(), other.uid, other.gid), 0);
    EXPECT_EQ(SendHandOff(foreign + "/Pellorin", HandOffKind::kShow, "", 2s).status,
              Status::kUnsafe);
    EXPECT_TRUE(listener.frames().empty());
  }
}

TEST(HandOffSend, DeliversTheFrameAndReturnsTheAnswer) {
  TempDir base("halvoreen-channel");
  const std::string path = base.file("user/Pellorin");
  HandOffListener listener(path, static_cast<char>(HandOffReply::kDropped));
  const HandOffSendResult sent = SendHandOff(path, HandOffKind::kText, "URLADDhttp://h/f\v\v", 5s);
  ASSERT_EQ(sent.status, Status::kAnswered) << sent.error;
  EXPECT_EQ(sent.reply, HandOffReply::kDropped);
  ASSERT_EQ(listener.frames().size(), 1u);
  EXPECT_EQ(listener.frames()[0].kind, HandOffKind::kText);
  EXPECT_EQ(listener.frames()[0].payload, "URLADDhttp://h/f\v\v");

  // A large list arrives whole.
  const std::string big(kHandOffMaxPayload, 'x');
  EXPECT_EQ(SendHandOff(path, HandOffKind::kText, big, 20s).status, Status::kAnswered);
  ASSERT_EQ(listener.frames().size(), 2u);
  EXPECT_EQ(listener.frames()[1].payload.size(), big.size());
  EXPECT_EQ(SendHandOff(path, HandOffKind::kText, big + "x", 5s).status, Status::kFailed);
}

TEST(HandOffSend, TellsAMissingRefusingOrSilentReceiver) {
  TempDir base("halvoreen-channel");
  // No folder, then a folder without a socket: nobody listens.
  EXPECT_EQ(SendHandOff(base.file("none/Pellorin"), HandOffKind::kShow, "", 2s).status,
            Status::kNoListener);
  std::string error;
  ASSERT_TRUE(PrepareHandOffFolder(base.file("empty"), error));
  EXPECT_EQ(SendHandOff(base.file("empty/Pellorin"), HandOffKind::kShow, "", 2s).status,
            Status::kNoListener);
  // A folder others may enter is not used.
  mkdir(base.file("open").c_str(), 0755);
  chmod(base.file("open").c_str(), 0755);
  EXPECT_EQ(SendHandOff(base.file("open/Pellorin"), HandOffKind::kShow, "", 2s).status,
            Status::kUnsafe);
  {
    HandOffListener refusing(base.file("refusing/Pellorin"), std::nullopt);
    EXPECT_EQ(SendHandOff(refusing.path(), HandOffKind::kShow, "", 5s).status, Status::kRefused);
  }
  HandOffListener silent(base.file("silent/Pellorin"));
  silent.SetSilent(true);
  const auto start = std::chrono::steady_clock::now();
  const HandOffSendResult sent = SendHandOff(silent.path(), HandOffKind::kShow, "", 300ms);
  EXPECT_EQ(sent.status, Status::kFailed);
  EXPECT_NE(sent.error.find("in time"), std::string::npos) << sent.error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace halvoreen
