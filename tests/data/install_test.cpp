// `cmake --install` into a fresh prefix: every file in place, the desktop entry and the
// AppStream metadata valid, the manual pages clean, and the installed programs run from the
// prefix alone (no build folder on any search path) and keep their data in the user's folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/nginx_peer.h"
#include "tests/support/process.h"

namespace halvoreen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadText;
using test::RunCommand;
using test::TempDir;

const char kMetainfo[] = "share/metainfo/example.halvoreen.Halvoreen.metainfo.xml";
const char kDesktop[] = "share/applications/halvoreen.desktop";
const char kBashCompletion[] = "share/bash-completion/completions/halvoreen-get";
const char kZshCompletion[] = "share/zsh/vendor-completions/_halvoreen-get";

// One installation for the whole suite: installing takes a moment and nothing here changes it.
class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir("halvoreen-install");
    const int status =
        RunCommand({"cmake", "--install", HALVOREEN_BINARY_DIR, "--prefix", prefix_->file("usr")},
                   prefix_->file("install.log"), 120s);
    ASSERT_EQ(status, 0) << ReadText(prefix_->file("install.log"));
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  static std::string In(const std::string& relative) { return prefix_->file("usr/" + relative); }

  // Runs a command with nothing of the test's environment but what is given: the system's
  // PATH, a fresh HOME and whatever extra is named.
  struct Run {
    int status;
    std::string output;
  };
  Run Clean(const std::vector<std::string>& command, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"env", "-i", "PATH=/usr/bin:/bin", "LANG=C",
                                  "HOME=" + home_.path()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), command.begin(), command.end());
    const std::string log = home_.file("run.log");
    fs::remove(log);
    const int status = RunCommand(args, log, 60s);
    return {status, ReadText(log)};
  }

  static TempDir* prefix_;
  TempDir home_{"halvoreen-home"};
};
TempDir* InstalledTree::prefix_ = nullptr;

// Width and height from a PNG's header; zero when the file is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
  const std::string data = ReadText(path);
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(data[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

TEST_F(InstalledTree, EveryFileIsInPlace) {
  std::vector<std::string> files{kDesktop,
                                 kMetainfo,
                                 "share/icons/hicolor/scalable/apps/halvoreen.svg",
                                 "share/halvoreen/Halvoreen.lan",
                                 "share/doc/halvoreen/manual/index.html",
                                 "share/doc/halvoreen/manual/style.css",
                                 "share/doc/halvoreen/manual/images/main-window.png",
                                 "share/doc/halvoreen/copyright",
                                 "share/doc/halvoreen/changelog.gz",
                                 "share/man/man1/halvoreen.1.gz",
                                 "share/man/man1/halvoreen-get.1.gz",
                                 kBashCompletion,
                                 kZshCompletion};
  for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(In(file))) << file;

  std::vector<std::string> programs{"halvoreen", "halvoreen-get"};
#ifdef HALVOREEN_HAS_NM_HOST
  programs.push_back("halvoreen-nm-host");
#endif
  for (const std::string& program : programs) {
    const fs::path path = In("bin/" + program);
    ASSERT_TRUE(fs::is_regular_file(path)) << program;
    EXPECT_NE(fs::status(path).permissions() & fs::perms::others_exec, fs::perms::none) << program;
  }

  for (uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const auto [w, h] = PngSize(In("share/icons/hicolor/" + name + "/apps/halvoreen.png"));
    EXPECT_EQ(w, size) << name;
    EXPECT_EQ(h, size) << name;
  }
  // The manual's screenshot script is for the source tree only.
  EXPECT_FALSE(fs::exists(In("share/doc/halvoreen/manual/make-screenshots.sh")));
}

TEST_F(InstalledTree, DesktopEntryAndMetadataAreValid) {
  Run desktop = Clean({"desktop-file-validate", In(kDesktop)});
  EXPECT_EQ(desktop.status, 0) << desktop.output;
  EXPECT_EQ(desktop.output, "");  // no hints or warnings either
  Run appstream = Clean({"appstreamcli", "validate", "--no-net", "--no-color", In(kMetainfo)});
  EXPECT_EQ(appstream.status, 0) << appstream.output;
  // The tree as a whole: the metadata's desktop entry and icon are found where it points.
  Run tree = Clean({"appstreamcli", "validate-tree", "--no-net", "--no-color", prefix_->path()});
  EXPECT_EQ(tree.status, 0) << tree.output;

  const std::string entry = ReadText(In(kDesktop));
  for (const char* line :
       {"Exec=halvoreen addurl %u", "MimeType=x-scheme-handler/qvd;",
        "GenericName=Download Manager", "Categories=Network;FileTransfer;", "Icon=halvoreen"})
    EXPECT_NE(entry.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  const std::string meta = ReadText(In(kMetainfo));
  EXPECT_NE(meta.find("<launchable type=\"desktop-id\">halvoreen.desktop</launchable>"),
            std::string::npos);
  EXPECT_NE(meta.find("<caption>"), std::string::npos);
  EXPECT_NE(meta.find("<release version=\"0.30\""), std::string::npos);
  // The licence, as AppStream and Debian's machine-readable copyright file name it.
  EXPECT_NE(meta.find("<project_license>GPL-3.0-or-later</project_license>"), std::string::npos);
  const std::string copyright = ReadText(In("share/doc/halvoreen/copyright"));
  EXPECT_NE(copyright.find("\nLicense: GPL-3+\n"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("/usr/share/common-licenses/GPL-3"), std::string::npos);
}

// Every option and exit status that `halvoreen-get --help` lists is in its manual page, and
// both pages render without a warning from groff.
TEST_F(InstalledTree, ManualPagesRenderCleanlyAndListEveryOption) {
  for (const char* page : {"halvoreen.1.gz", "halvoreen-get.1.gz"}) {
    Run man = Clean({"man", "--warnings", "-l", In(std::string("share/man/man1/") + page)},
                    {"MANWIDTH=80"});
    EXPECT_EQ(man.status, 0) << page << "\n" << man.output;
    EXPECT_EQ(man.output.find("warning"), std::string::npos) << page << "\n" << man.output;
    EXPECT_NE(man.output.find("NAME"), std::string::npos) << page;
  }

  Run help = Clean({In("bin/halvoreen-get"), "--help"});
  ASSERT_EQ(help.status, 0) << help.output;
  Run man = Clean({"man", "-l", In("share/man/man1/halvoreen-get.1.gz")}, {"MANWIDTH=200"});
  // man puts the text through col when it writes to a file: no overstrike is left.
  const std::string text = man.output;
  static const std::regex kOption(R"(^  (-[-a-zA-Z]+)(?:, (-[-a-zA-Z]+))?)");
  static const std::regex kStatus(R"(^  (\d+) )");
  std::set<std::string> options;
  std::set<std::string> statuses;
  std::istringstream lines(help.output);
  bool inStatus = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Exit status", 0) == 0) inStatus = true;
    std::smatch m;
    if (!inStatus && std::regex_search(line, m, kOption)) {
      options.insert(m[1]);
      if (m[2].matched) options.insert(m[2]);
    }
    if (inStatus && std::regex_search(line, m, kStatus)) statuses.insert(m[1]);
  }
  EXPECT_GE(options.size(), 12u) << help.output;
  EXPECT_GE(statuses.size(), 9u) << help.output;
  for (const std::string& option : options)
    EXPECT_TRUE(std::regex_search(text, std::regex("\n {7}" + option + "\\b")))
        << option << " is not described in halvoreen-get.1";
  // The completion files offer every option.
  const std::string bash = ReadText(In(kBashCompletion)), zsh = ReadText(In(kZshCompletion));
  for (const std::string& option : options) {
    EXPECT_TRUE(std::regex_search(bash, std::regex("[ ']" + option + "[ '\n]")))
        << option << " is not offered by the bash completion";
    EXPECT_TRUE(std::regex_search(zsh, std::regex("[{,']" + option + "[+=,}\\[]")))
        << option << " is not offered by the zsh completion";
  }
  for (const std::string& status : statuses)
    EXPECT_TRUE(std::regex_search(text, std::regex("\n {7}" + status + " ")))
        << "exit status " << status << " is not described in halvoreen-get.1";
}

// The installed command-line program downloads on its own: no run path into the build folder,
// nothing but the system's PATH, and its job file in ~/.local/share/halvoreen, not in bin/.
TEST_F(InstalledTree, InstalledGetDownloadsFromThePrefixAlone) {
  const std::string program = In("bin/halvoreen-get");
  Run dynamic = Clean({"readelf", "-d", program});
  ASSERT_EQ(dynamic.status, 0) << dynamic.output;
  EXPECT_EQ(dynamic.output.find("PATH"), std::string::npos) << "RPATH or RUNPATH:\n"
                                                            << dynamic.output;
  EXPECT_EQ(dynamic.output.find(HALVOREEN_BINARY_DIR), std::string::npos);

  Run help = Clean({program, "--help"});
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_EQ(help.output.rfind("Usage: halvoreen-get", 0), 0u) << help.output;

  TempDir www("halvoreen-www");
  std::string payload;
  for (int i = 0; i < 200000; ++i) payload += static_cast<char>((i * 7919) % 251);
  test::WriteText(www.file("payload.bin"), payload);
  test::NginxPeer nginx({.root = www.path()});
  const std::string target = home_.file("target");
  Run get = Clean({program, "-q", "-n", "3", "-d", target, nginx.url("/payload.bin")});
  ASSERT_EQ(get.status, 0) << get.output;
  EXPECT_EQ(ReadText(target + "/payload.bin"), payload);
  EXPECT_TRUE(fs::is_regular_file(home_.file(".local/share/halvoreen/Halvoreen.job")));
  for (const auto& entry : fs::directory_iterator(In("bin")))
    EXPECT_EQ(entry.path().filename().string().rfind("halvoreen", 0), 0u)
        << "written beside the program: " << entry.path();
}

// The installed desktop program starts without a display and stays up; its data folder is the
// user's, its lock in the runtime folder.
TEST_F(InstalledTree, InstalledDesktopProgramStartsOffscreen) {
  const std::string runtime = home_.file("run");
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  test::Process app(
      {"env", "-i", "PATH=/usr/bin:/bin", "LANG=C", "HOME=" + home_.path(),
       "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen", In("bin/halvoreen")},
      home_.file("halvoreen.log"));
  const std::string data = home_.file(".local/share/halvoreen");
  // The lock comes first, then the data folder as the main window is made.
  EXPECT_TRUE(test::WaitUntil(
      [&] { return fs::exists(runtime + "/Pellorin") && fs::is_directory(data); }, 30s))
      << app.log();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(app.Running()) << app.log();
  app.Stop();
  for (const auto& entry : fs::directory_iterator(In("bin")))
    EXPECT_EQ(entry.path().filename().string().rfind("halvoreen", 0), 0u)
        << "written beside the program: " << entry.path();
}

}  // namespace
}  // namespace halvoreen
