// Where the data folder is: HALVOREEN_HOME, else a writable folder of a program that is not
// installed, else the user's data folder; an installed program never writes beside itself.
#include "store/datafolder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/process.h"

namespace halvoreen {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Sets an environment variable for the life of the object and puts the old value back.
class EnvSetting {
 public:
  EnvSetting(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvSetting() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class DataFolderTest : public ::testing::Test {
 protected:
  TempDir root_{"halvoreen-datafolder"};
  std::string home_ = root_.file("home");
  EnvSetting noHome_{"HALVOREEN_HOME", std::nullopt};
  EnvSetting home_env_{"HOME", home_};
  EnvSetting noXdg_{"XDG_DATA_HOME", std::nullopt};
  std::string userFolder_ = home_ + "/.local/share/halvoreen";

  std::string Folder(const std::string& name) {
    const std::string path = root_.file(name);
    fs::create_directories(path);
    return path;
  }
};

TEST_F(DataFolderTest, HalvoreenHomeWinsAndIsMade) {
  const std::string chosen = root_.file("chosen/deeper");
  EnvSetting set("HALVOREEN_HOME", chosen + "/");
  EXPECT_EQ(DataFolderFor(Folder("prog")), chosen);
  EXPECT_TRUE(fs::is_directory(chosen));
}

TEST_F(DataFolderTest, AWritableProgramFolderThatIsNotInstalledHoldsTheData) {
  const std::string prog = Folder("portable");
  EXPECT_EQ(DataFolderFor(prog), prog);
  EXPECT_EQ(DataFolderFor(prog + "/"), prog);
  EXPECT_FALSE(fs::exists(userFolder_));
}

TEST_F(DataFolderTest, AnInstalledProgramUsesTheUsersFolderEvenWhenItsFolderIsWritable) {
  const std::string bin = Folder("prefix/bin");
  Folder("prefix/share/halvoreen");
  EXPECT_EQ(InstalledShareFolder(bin), root_.file("prefix/share/halvoreen"));
  EXPECT_EQ(DataFolderFor(bin), userFolder_);
  EXPECT_TRUE(fs::is_directory(userFolder_));
  EXPECT_TRUE(fs::is_empty(bin));
  EXPECT_EQ(InstalledShareFolder(Folder("portable")), "");
}

TEST_F(DataFolderTest, XdgDataHomeReplacesTheDefault) {
  const std::string xdg = root_.file("xdg");
  EnvSetting set("XDG_DATA_HOME", xdg);
  Folder("prefix/share/halvoreen");
  EXPECT_EQ(DataFolderFor(Folder("prefix/bin")), xdg + "/halvoreen");
  EXPECT_TRUE(fs::is_directory(xdg + "/halvoreen"));
  EXPECT_EQ(DataFolderFor(""), xdg + "/halvoreen");  // the executable could not be found
}

// A program folder the user cannot write: a read-only mount for root (whom modes do not stop),
// a folder without write permission for anyone else.
TEST_F(DataFolderTest, AReadOnlyProgramFolderSendsTheDataToTheUsersFolder) {
  const std::string prog = Folder("readonly");
  const bool root = geteuid() == 0;
  if (root) {
    if (mount("tmpfs", prog.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
      GTEST_SKIP() << "no read-only mount possible here";
  } else {
    chmod(prog.c_str(), 0555);
  }
  const std::string chosen = DataFolderFor(prog);
  if (root)
    umount2(prog.c_str(), MNT_DETACH);
  else
    chmod(prog.c_str(), 0755);
  EXPECT_EQ(chosen, userFolder_);
  EXPECT_TRUE(fs::is_directory(userFolder_));
}

}  // namespace
}  // namespace halvoreen
