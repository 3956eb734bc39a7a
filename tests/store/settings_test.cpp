/*
 * Tests the settings store. LoadSettings reads the BaseOption section of an INI file into
 * Settings, applying defaults, ranges and conversions, and derives the block map geometry from a
 * screen width. WriteSetting, EraseSetting and ReadSetting change or read single keys and leave
 * every other line, comment and line ending in place. DefaultDownloadDir resolves the download
 * folder through a user-dirs file under XDG_CONFIG_HOME, with Downloads under HOME as the
 * fallback. Section and key names match in any case, the last of a repeated key is the one read,
 * and CR LF, LF and a lone CR each end a line.
 */
#include "store/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/datafolder.h"
#include "store/textlines.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using test::ReadFile;
using test::WriteFile;

// Points HOME and XDG_CONFIG_HOME into the sandbox so the default download folder is known.
class SettingsTest : public test::SandboxTest {
 protected:
  // Each variable's old value is saved before setenv overwrites it, so the destructor can put back
  // what the process had.
  SettingsTest() {
    Save("HOME", home_);
    Save("XDG_CONFIG_HOME", config_);
    std::filesystem::create_directories(sandbox_.path("home"));
    std::filesystem::create_directories(sandbox_.path("config"));
    setenv("HOME", sandbox_.path("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", sandbox_.path("config").c_str(), 1);
  }
  ~SettingsTest() override {
    Restore("HOME", home_);
    Restore("XDG_CONFIG_HOME", config_);
  }
  std::string Ini() const { return sandbox_.path("Halvoreen.ini"); }
  // LoadWith rewrites the whole file as one BaseOption section followed by the given lines, so
  // each case starts from a fresh file.
  Settings LoadWith(const std::string& baseOptionLines, int screen = 1024) {
    WriteFile(Ini(), "[BaseOption]\r\n" + baseOptionLines);
    return LoadSettings(Ini(), screen);
  }

 private:
  // The slot is filled only when the variable is set; an unset variable leaves it empty, and
  // Restore then unsets it again.
  static void Save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot)
      setenv(name, slot->c_str(), 1);
    else
      unsetenv(name);
  }
  // An empty optional means that the variable was unset before the test.
  std::optional<std::string> home_, config_;
};

TEST_F(SettingsTest, NoFileGivesEveryDefault) {
  const Settings s = LoadSettings(Ini(), 1024);
  // With no user-dirs file in the sandbox config folder, the default is HOME plus "/Downloads/",
  // with a trailing slash.
  EXPECT_EQ(s.DownloadDir, sandbox_.path("home") + "/Downloads/");
  EXPECT_EQ(s.MaxSplit, 5);
  EXPECT_EQ(s.Priority, 1);
  EXPECT_EQ(s.atonce, "1");
  EXPECT_EQ(s.Timeout, 60);
  EXPECT_EQ(s.Delay, 1);
  EXPECT_EQ(s.Buffer, 8192);
  EXPECT_EQ(s.HttpReferer, "");
  EXPECT_EQ(s.HttpUserAgent, "Halvoreen/Beta 0.30C");
  EXPECT_EQ(s.HttpProxyDefault, "Direct Connection");
  EXPECT_EQ(s.FtpProxyDefault, "Direct Connection");
  EXPECT_EQ(s.MaxJobs, 5);
  EXPECT_EQ(s.LogoLinesMax, 100);
  EXPECT_EQ(s.AutoSaveJob, 512);
  EXPECT_EQ(s.Bandwidth, 50);
  EXPECT_EQ(s.Samplingevery, 5);
  EXPECT_FALSE(s.ScheduleDownload);
  EXPECT_EQ(s.ScheduleDownloadTime, "23:59");
  EXPECT_FALSE(s.ScheduleHangUp);
  EXPECT_EQ(s.ScheduleHangUpTime, "23:59");
  EXPECT_EQ(s.ClipMonitor, 0);
  EXPECT_EQ(s.DropBasket, 0);
  EXPECT_EQ(s.HistogramBar, 1);
  EXPECT_EQ(s.HistogramIntervalMs, 5000);
  EXPECT_EQ(s.ProxyListUrl, "");
  EXPECT_FALSE(std::filesystem::exists(Ini()));  // loading never creates the file
}

TEST_F(SettingsTest, DefaultDownloadFolderFollowsTheUserDirsFile) {
  struct {
    const char* line;
    std::string expected;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n", sandbox_.path("home") + "/Telechargements/"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"/data/dl/\"\n", "/data/dl/"},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", sandbox_.path("home") + "/Downloads/"},
  };
  // Each case overwrites user-dirs.dirs. "$HOME" in the value is replaced by HOME and a missing
  // trailing slash is added, an absolute path is kept, and "#" lines are skipped. A file without
  // XDG_DOWNLOAD_DIR falls back to Downloads. LoadSettings must agree with DefaultDownloadDir.
  for (const auto& c : cases) {
    WriteFile(sandbox_.path("config/user-dirs.dirs"), c.line);
    EXPECT_EQ(DefaultDownloadDir(), c.expected) << c.line;
    EXPECT_EQ(LoadSettings(Ini(), 1024).DownloadDir, c.expected) << c.line;
  }
}

TEST_F(SettingsTest, StoredValuesAreConvertedAndNormalised) {
  struct Case {
    const char* line;
    std::function<std::string(const Settings&)> get;
    std::string expected;
  };
  // i, t and b turn a member pointer into a getter that returns the field as a string, so every
  // case compares text; b shows a bool as "on" or "off".
  auto i = [](int Settings::*f) { return [f](const Settings& s) { return std::to_string(s.*f); }; };
  auto t = [](std::string Settings::*f) { return [f](const Settings& s) { return s.*f; }; };
  auto b = [](bool Settings::*f) {
    return [f](const Settings& s) { return std::string(s.*f ? "on" : "off"); };
  };
  // MaxSplit must lie within 1..10: 12, 0 and -3 become 1, while "abc" keeps the default 5.
  // Priority also becomes 1 outside 1..10. An empty or blank user agent reverts to the default,
  // and an empty referer stays empty. Timeout falls back to 60 on anything that is not an int. A
  // schedule flag is on only for exactly "1". Samplingevery is in seconds and turns into
  // milliseconds: 3 gives 3000, and 3000000 would be 3e9, so it is capped at INT32_MAX. Keys and
  // values are trimmed, and the key matches in any case.
  const Case cases[] = {
      {"MaxSplit=12", i(&Settings::MaxSplit), "1"},
      {"MaxSplit=0", i(&Settings::MaxSplit), "1"},
      {"MaxSplit=10", i(&Settings::MaxSplit), "10"},
      {"MaxSplit=1", i(&Settings::MaxSplit), "1"},
      {"MaxSplit=-3", i(&Settings::MaxSplit), "1"},
      {"MaxSplit=abc", i(&Settings::MaxSplit), "5"},
      {"Priority=11", i(&Settings::Priority), "1"},
      {"Priority=0", i(&Settings::Priority), "1"},
      {"Priority=10", i(&Settings::Priority), "10"},
      {"Priority=3", i(&Settings::Priority), "3"},
      {"HttpUserAgent=", t(&Settings::HttpUserAgent), "Halvoreen/Beta 0.30C"},
      {"HttpUserAgent=  Agent/1  ", t(&Settings::HttpUserAgent), "Agent/1"},
      {"HttpReferer=", t(&Settings::HttpReferer), ""},
      {"HttpReferer=http://ref/", t(&Settings::HttpReferer), "http://ref/"},
      {"Timeout=abc", i(&Settings::Timeout), "60"},
      {"Timeout=", i(&Settings::Timeout), "60"},
      {"Timeout=12.5", i(&Settings::Timeout), "60"},
      {"Timeout=90", i(&Settings::Timeout), "90"},
      {"Timeout=99999999999", i(&Settings::Timeout), "60"},
      {"Delay=7", i(&Settings::Delay), "7"},
      {"Buffer=x", i(&Settings::Buffer), "8192"},
      {"MaxJobs=2", i(&Settings::MaxJobs), "2"},
      {"AutoSaveJob=1024", i(&Settings::AutoSaveJob), "1024"},
      {"ScheduleDownload=yes", b(&Settings::ScheduleDownload), "off"},
      {"ScheduleDownload=2", b(&Settings::ScheduleDownload), "off"},
      {"ScheduleDownload=1", b(&Settings::ScheduleDownload), "on"},
      {"ScheduleHangUp=true", b(&Settings::ScheduleHangUp), "off"},
      {"ScheduleHangUp=1", b(&Settings::ScheduleHangUp), "on"},
      {"ScheduleDownloadTime=7:5", t(&Settings::ScheduleDownloadTime), "7:5"},
      {"atonce=0", t(&Settings::atonce), "0"},
      {"DownloadDir=/srv/in/", t(&Settings::DownloadDir), "/srv/in/"},
      {"Samplingevery=3", i(&Settings::HistogramIntervalMs), "3000"},
      {"Samplingevery=abc", i(&Settings::HistogramIntervalMs), "5000"},
      {"Samplingevery=3000000", i(&Settings::HistogramIntervalMs), "2147483647"},
      {"HistogramBar=0", i(&Settings::HistogramBar), "0"},
      {"ClipMonitor=1", i(&Settings::ClipMonitor), "1"},
      {"DropBasket=1", i(&Settings::DropBasket), "1"},
      {"  maxsplit  =  8  ", i(&Settings::MaxSplit), "8"},
  };
  // Each case loads a file holding only this line, ended by CR LF.
  for (const auto& c : cases)
    EXPECT_EQ(c.get(LoadWith(std::string(c.line) + "\r\n")), c.expected) << c.line;
}

TEST_F(SettingsTest, OnlyTheBaseOptionSectionIsRead) {
  // The key before the first header and the one in Other are ignored, and the lower-case header
  // still matches. The ";" line is a comment, so MaxSplit keeps 5 while Delay reads 4.
  WriteFile(Ini(),
            "MaxSplit=9\r\n[Other]\r\nMaxSplit=8\r\n[baseoption]\r\n;MaxSplit=7\r\nDelay=4\r\n");
  const Settings s = LoadSettings(Ini(), 1024);
  EXPECT_EQ(s.MaxSplit, 5);
  EXPECT_EQ(s.Delay, 4);
}

TEST_F(SettingsTest, BlockMapGeometryFollowsTheScreenWidth) {
  struct {
    int screen, width, cells;
  } cases[] = {{1024, 994, 99}, {1920, 1890, 189}, {800, 770, 77}, {1035, 1005, 100}};
  for (const auto& c : cases) {
    const Settings s = LoadSettings(Ini(), c.screen);
    EXPECT_EQ(s.BlockMapWidth, c.width) << c.screen;
    EXPECT_EQ(s.BlockCellsPerRow, c.cells) << c.screen;
  }
}

TEST_F(SettingsTest, WriteSettingCreatesFileSectionAndKey) {
  // A missing file is created with the section, the key and CR LF endings, readable and writable
  // by its owner only.
  ASSERT_TRUE(WriteSetting(Ini(), "BaseOption", "MaxSplit", "7"));
  EXPECT_EQ(ReadFile(Ini()), "[BaseOption]\r\nMaxSplit=7\r\n");
  struct stat st {};
  ASSERT_EQ(stat(Ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_TRUE(WriteSetting(Ini(), "BaseOption", "Delay", "3"));
  ASSERT_TRUE(WriteSetting(Ini(), "MainForm", "Width", "800"));
  // Case-blind matching replaces the existing MaxSplit and keeps its stored spelling. The new
  // MainForm section follows an empty line.
  ASSERT_TRUE(WriteSetting(Ini(), "baseoption", "maxsplit", "9"));
  EXPECT_EQ(ReadFile(Ini()),
            "[BaseOption]\r\nMaxSplit=9\r\nDelay=3\r\n\r\n[MainForm]\r\nWidth=800\r\n");
  const Settings s = LoadSettings(Ini(), 1024);
  EXPECT_EQ(s.MaxSplit, 9);
  EXPECT_EQ(s.Delay, 3);
  // Section and key names match in any case; an absent key or an absent file returns the given
  // fallback.
  EXPECT_EQ(ReadSetting(Ini(), "mainform", "WIDTH", "640"), "800");
  EXPECT_EQ(ReadSetting(Ini(), "MainForm", "Height", "480"), "480");
  EXPECT_EQ(ReadSetting(sandbox_.path("none.ini"), "MainForm", "Height", "480"), "480");
}

TEST_F(SettingsTest, WriteSettingEditsTheFileInPlace) {
  const std::string original =
      "; written by hand\n"
      "[BaseOption]\n"
      "  MaxSplit = 3   ; not a comment, part of the value\n"
      "; Delay=9\n"
      "Timeout=30\r\n"
      "\n"
      "[ProxyList]\r\n"
      "home=1.2.3.4:8080@HTTP()[0,0]\r\n"
      "\r\n"
      "[JobListWidth]\r\n"
      "COLWIDTHS0=100";  // no line end at the very end
  // The file mixes LF and CR LF, has a key with spaces around it, a value holding ";", a
  // commented-out key and no final line end. Every step compares the whole file, so any change
  // beyond the target shows up. The spaced MaxSplit line is rewritten as a bare "MaxSplit=6".
  WriteFile(Ini(), original);
  struct Step {
    const char* section;
    const char* key;
    const char* value;
    std::string expected;
  };
  const Step steps[] = {
      {"BaseOption", "maxsplit", "6",  // replaced: key spelling and LF line end kept
       "; written by hand\n[BaseOption]\nMaxSplit=6\n; Delay=9\nTimeout=30\r\n\n[ProxyList]\r\n"
       "home=1.2.3.4:8080@HTTP()[0,0]\r\n\r\n[JobListWidth]\r\nCOLWIDTHS0=100"},
      {"BaseOption", "Delay", "2",  // new key: after the section's last line, not the comment
       "; written by hand\n[BaseOption]\nMaxSplit=6\n; "
       "Delay=9\nTimeout=30\r\nDelay=2\r\n\n[ProxyList]\r\n"
       "home=1.2.3.4:8080@HTTP()[0,0]\r\n\r\n[JobListWidth]\r\nCOLWIDTHS0=100"},
      {"JobListWidth", "COLWIDTHS1", "80",  // the last line had no line end
       "; written by hand\n[BaseOption]\nMaxSplit=6\n; "
       "Delay=9\nTimeout=30\r\nDelay=2\r\n\n[ProxyList]\r\n"
       "home=1.2.3.4:8080@HTTP()[0,0]\r\n\r\n[JobListWidth]\r\nCOLWIDTHS0=100\r\nCOLWIDTHS1="
       "80\r\n"},
      {"DropForm", "Left", "5",  // new section at the end, after an empty line
       "; written by hand\n[BaseOption]\nMaxSplit=6\n; "
       "Delay=9\nTimeout=30\r\nDelay=2\r\n\n[ProxyList]\r\n"
       "home=1.2.3.4:8080@HTTP()[0,0]\r\n\r\n[JobListWidth]\r\nCOLWIDTHS0=100\r\nCOLWIDTHS1=80\r\n"
       "\r\n[DropForm]\r\nLeft=5\r\n"},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(WriteSetting(Ini(), s.section, s.key, s.value)) << s.key;
    EXPECT_EQ(ReadFile(Ini()), s.expected) << s.section << "/" << s.key;
  }
  // The file that passed through all four edits still loads, and Timeout=30 on its CR LF line is
  // read as before.
  const Settings loaded = LoadSettings(Ini(), 1024);
  EXPECT_EQ(loaded.MaxSplit, 6);
  EXPECT_EQ(loaded.Delay, 2);
  EXPECT_EQ(loaded.Timeout, 30);
}

TEST_F(SettingsTest, WriteSettingReplacesTheValueTheLoaderReads) {
  // Hand-edited files may repeat a key or a section; the loader takes the last value, so the
  // writer must change that one.
  WriteFile(
      Ini(),
      "[BaseOption]\r\nMaxSplit=3\r\nMaxSplit=4\r\n[Other]\r\nx=1\r\n[BASEOPTION]\r\nDelay=5\r\n");
  // Both keys must land where the loader looks: MaxSplit in its last occurrence, and Delay in the
  // repeated upper-case section.
  ASSERT_TRUE(WriteSetting(Ini(), "BaseOption", "MaxSplit", "8"));
  ASSERT_TRUE(WriteSetting(Ini(), "BaseOption", "Delay", "6"));
  const Settings s = LoadSettings(Ini(), 1024);
  EXPECT_EQ(s.MaxSplit, 8);
  EXPECT_EQ(s.Delay, 6);
  // The erase removes both MaxSplit lines, so the loader falls back to 5. Delay=6 sits where
  // Delay=5 was.
  ASSERT_TRUE(EraseSetting(Ini(), "BaseOption", "MaxSplit"));
  EXPECT_EQ(LoadSettings(Ini(), 1024).MaxSplit, 5);
  EXPECT_EQ(ReadFile(Ini()), "[BaseOption]\r\n[Other]\r\nx=1\r\n[BASEOPTION]\r\nDelay=6\r\n");
}

TEST_F(SettingsTest, EraseSettingRemovesOnlyThatKey) {
  WriteFile(Ini(), "[ProxyList]\r\n; keep\r\na=1\r\nB=2\r\nc=3\r\n\r\n[Other]\r\nb=9\r\n");
  // "b" matches "B" inside ProxyList only; the comment, the blank line and Other's "b" are kept.
  ASSERT_TRUE(EraseSetting(Ini(), "proxylist", "b"));
  EXPECT_EQ(ReadFile(Ini()), "[ProxyList]\r\n; keep\r\na=1\r\nc=3\r\n\r\n[Other]\r\nb=9\r\n");
  ASSERT_TRUE(EraseSetting(Ini(), "ProxyList", "zzz"));  // absent: unchanged
  EXPECT_EQ(ReadFile(Ini()), "[ProxyList]\r\n; keep\r\na=1\r\nc=3\r\n\r\n[Other]\r\nb=9\r\n");
  const auto entries = ReadSettingSection(Ini(), "PROXYLIST");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "a");
  EXPECT_EQ(entries[1].value, "3");
  // Erasing from a missing file counts as success and creates nothing.
  EXPECT_TRUE(EraseSetting(sandbox_.path("none.ini"), "ProxyList", "a"));
  EXPECT_FALSE(std::filesystem::exists(sandbox_.path("none.ini")));
}

TEST_F(SettingsTest, WriteSettingDoesNotReplaceAFileItCannotRead) {
  // A settings file left behind by another user (say, a run with sudo) that this user may not
  // read: writing one key must not replace it with a file holding only that key.
  const std::string original = "[BaseOption]\r\nMaxSplit=3\r\nDelay=4\r\n";
  WriteFile(Ini(), original);
  // The file is owned by the test's user and readable only by that user.
  ASSERT_EQ(chmod(Ini().c_str(), 0600), 0);
  bool wrote = true;
  if (geteuid() == 0) {
    // As root every file is readable: try it as another user in a child process.
    ASSERT_EQ(chmod(sandbox_.dir().c_str(), 0777), 0);
    pid_t pid = fork();
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      // The exit status carries the result: 1 when WriteSetting reported success, 0 when it
      // refused, and 3 only when switching users failed.
      _exit(WriteSetting(Ini(), "BaseOption", "MaxSplit", "7") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not change user";
    wrote = WEXITSTATUS(status) == 1;
  } else {
    // Mode 0200 leaves the file writable but not readable, so only the failed read can stop the
    // write.
    ASSERT_EQ(chmod(Ini().c_str(), 0200), 0);
    wrote = WriteSetting(Ini(), "BaseOption", "MaxSplit", "7");
    // Readable again, so that the final comparison and the sandbox's own cleanup can read it.
    chmod(Ini().c_str(), 0600);
  }
  EXPECT_FALSE(wrote);
  EXPECT_EQ(ReadFile(Ini()), original);
}

}  // namespace
}  // namespace halvoreen

namespace halvoreen {
namespace {

// Lines of a text as any reader splits them (CR LF, LF or a lone CR).
std::vector<std::string> LinesOf(const std::string& text) {
  // NextTextLine gives a line's text and the offset after its ending. The loop ends at the text's
  // end, so a final line end adds no empty line.
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    const TextLine line = NextTextLine(text, pos);
    lines.emplace_back(line.text);
    pos = line.end;
  }
  return lines;
}

TEST_F(SettingsTest, EveryLineEndIsReadAndAWriteKeepsEveryLine) {
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"lone CR after the section", "[BaseOption]\r"},
      {"lone CR everywhere", "[BaseOption]\rMaxSplit=3\rDelay=4\r"},
      {"LF", "[BaseOption]\nMaxSplit=3\nDelay=4\n"},
      {"mixed, no end on the last line", "[BaseOption]\r\nMaxSplit=3\rDelay=4\nBuffer=4096"},
      {"lone CR, other section after", "[BaseOption]\rMaxSplit=3\r[MainForm]\rLeft=5\r"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    WriteFile(Ini(), f.text);
    // before records Delay and Buffer as read first, so that after the two writes the test can
    // check they did not change, whichever ending separated them.
    const Settings before = LoadSettings(Ini(), 1024);
    ASSERT_TRUE(WriteSetting(Ini(), "BaseOption", "Timeout", "33"));
    ASSERT_TRUE(WriteSetting(Ini(), "BaseOption", "MaxSplit", "7"));
    const std::string after = ReadFile(Ini());
    const Settings s = LoadSettings(Ini(), 1024);
    EXPECT_EQ(s.Timeout, 33);
    EXPECT_EQ(s.MaxSplit, 7);
    EXPECT_EQ(s.Delay, before.Delay);
    EXPECT_EQ(s.Buffer, before.Buffer);
    // Left is found only in the file that has it, which shows that a header after a lone CR still
    // starts a section.
    EXPECT_EQ(ReadSetting(Ini(), "MainForm", "Left", "0"),
              f.text.find("Left=5") == std::string::npos ? "0" : "5");
    // Each line of the file is still there, in its order, whole; only MaxSplit's value changed.
    std::vector<std::string> kept = LinesOf(after);
    std::vector<std::string> old = LinesOf(f.text);
    // The old MaxSplit line is changed to the value written, since that is the one line expected
    // to differ.
    for (auto& line : old)
      if (line == "MaxSplit=3") line = "MaxSplit=7";
    // Each search starts at the previous match, so old lines must appear in their old order. New
    // lines such as Timeout=33 may fall between them.
    auto it = kept.begin();
    for (const std::string& line : old) {
      it = std::find(it, kept.end(), line);
      ASSERT_NE(it, kept.end()) << "lost line: " << line << "\n" << after;
    }
  }
}

TEST(TextLines, EndsAreCrLfLfOrALoneCr) {
  // "\r\r" gives an empty line ended by a lone CR. The final "e" has no ending, and Ending returns
  // it as an empty string.
  const std::string text = "a\r\nb\nc\rd\r\re";
  std::vector<std::string> endings;
  for (size_t pos = 0; pos < text.size();) {
    const TextLine line = NextTextLine(text, pos);
    endings.emplace_back(line.Ending(text));
    pos = line.end;
  }
  EXPECT_EQ(LinesOf(text), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(endings, (std::vector<std::string>{"\r\n", "\n", "\r", "\r", "\r", ""}));
  // The job file and the language file are read the same way.
  const IniDocument doc = IniDocument::Parse("[Jobs]\r1=\r[1]\rURL=x\r");
  EXPECT_EQ(doc.Keys("Jobs"), std::vector<std::string>{"1"});
  ASSERT_TRUE(doc.Find("1", "URL").has_value());
  EXPECT_EQ(*doc.Find("1", "URL"), "x");
}

}  // namespace
}  // namespace halvoreen
