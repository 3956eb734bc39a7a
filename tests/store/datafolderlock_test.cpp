// One program per data folder: the lock, its holder's name, and a dead holder that blocks
// nobody.
#include "store/datafolderlock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using Outcome = DataFolderLock::Outcome;

// A second DataFolderLock is turned away even inside the same process. holder() reports the name
// the first one passed to Acquire, plus its process id, as "name (process pid)". Once the first
// lock leaves its scope at the closing brace, the file can be taken again.
TEST(DataFolderLock, ASecondHolderIsTurnedAwayAndToldWhoHoldsIt) {
  test::Sandbox box;
  const std::string file = box.path("Halvoreen.lock");
  {
    DataFolderLock first;
    ASSERT_EQ(first.Acquire(file, "halvoreen-get"), Outcome::kHeld);
    EXPECT_TRUE(first.held());
    DataFolderLock second;  // in the same process as well
    EXPECT_EQ(second.Acquire(file, "halvoreen"), Outcome::kBusy);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.holder(), "halvoreen-get (process " + std::to_string(getpid()) + ")");
  }
  DataFolderLock again;
  EXPECT_EQ(again.Acquire(file, "halvoreen"), Outcome::kHeld);
}

// The child takes the lock, reports over the pipe and then pauses, so the parent tries only once
// the lock is surely held. After SIGKILL and waitpid the child is gone, and a new Acquire gets
// kHeld because a killed holder leaves nothing that still blocks.
TEST(DataFolderLock, AKilledHolderBlocksNobody) {
  test::Sandbox box;
  const std::string file = box.path("Halvoreen.lock");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    DataFolderLock lock;
    const char c = lock.Acquire(file, "halvoreen-get") == Outcome::kHeld ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  DataFolderLock mine;
  EXPECT_EQ(mine.Acquire(file, "halvoreen"), Outcome::kBusy);
  EXPECT_EQ(mine.holder(), "halvoreen-get (process " + std::to_string(child) + ")");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  DataFolderLock next;
  EXPECT_EQ(next.Acquire(file, "halvoreen"), Outcome::kHeld);
}

TEST(DataFolderLock, AFolderThatCannotHoldTheFileFails) {
  test::Sandbox box;
  DataFolderLock lock;
  // A parent folder that does not exist makes Acquire give kFailed, and error() keeps the errno it
  // met, here ENOENT.
  EXPECT_EQ(lock.Acquire(box.path("no/such/folder/Halvoreen.lock"), "x"), Outcome::kFailed);
  EXPECT_EQ(lock.error(), ENOENT);
}

// LockHolderText turns file content of the form "name pid" into "name (process pid)". Content with
// a missing, non-numeric or negative pid gives "another program". As the last case shows, an
// escape byte is dropped from the name while the rest of it stays.
TEST(DataFolderLock, TheHolderTextComesFromTheFileOrIsGeneric) {
  const struct {
    const char* content;
    const char* text;
  } cases[] = {
      {"halvoreen 42\n", "halvoreen (process 42)"},
      {"halvoreen-get 7", "halvoreen-get (process 7)"},
      {"", "another program"},
      {"halvoreen", "another program"},
      {"halvoreen x", "another program"},
      {"halvoreen -3\n", "another program"},
      {"hal\x1b[31mvoreen 9\n", "hal[31mvoreen (process 9)"},
  };
  for (const auto& c : cases) EXPECT_EQ(LockHolderText(c.content), c.text) << c.content;
}

}  // namespace
}  // namespace halvoreen
