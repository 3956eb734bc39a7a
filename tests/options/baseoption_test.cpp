// The preferences dialog's settings tabs: the refill at every activation with the boxes' ranges,
// the number boxes' clamps, the folder chooser's return, "OK" writing the settings in their order
// and "Cancel" writing none of them.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "dialogs/OpenDir.h"
#include "dialogs/updown.h"
#include "store/translation.h"
#include "tests/options/options_fixture.h"

namespace halvoreen {
namespace {

using namespace test;

// Settings as a user might leave them: a comment line first, values above the boxes' bounds
// (MaxJobs 8, Priority 7), a folder without a trailing slash, and a proxy section after a blank
// line, all with CRLF endings.
constexpr char kStored[] =
    "; written by hand\r\n[BaseOption]\r\nDownloadDir=/data/dl\r\nMaxJobs=8\r\nMaxSplit=10\r\n"
    "Priority=7\r\nTimeout=60\r\nScheduleDownload=1\r\nScheduleDownloadTime=9:30\r\n"
    "ScheduleHangUpTime=23:59\r\natonce=0\r\nlanguage=English\r\nDir0=/a\r\n\r\n"
    "[ProxyList]\r\nOffice=10.0.0.5:8080@HTTP(^)[11]\r\n";

using BaseOptionTest = OptionsTest;

// One activation reads kStored and clamps each value to its box, while keys missing from the file
// show the defaults checked below.
TEST_F(BaseOptionTest, ActivationFillsEveryBoxWithinItsRange) {
  WriteFile(Ini(), kStored);
  Open();
  EXPECT_EQ(d().windowTitle(), "Halvoreen Configure");
  // The fixture's loader counts its calls, so at least one call means the loader ran while the
  // dialog opened.
  EXPECT_GE(reloads_, 1);
  EXPECT_EQ(Edit("EdtdownloadDir")->text(), "/data/dl");
  // Stored 8: the box's bound is 5. Stored 10: the bound is 10, not 5.
  EXPECT_EQ(Spin("SedtMaxJobs")->text(), "5");
  EXPECT_EQ(Spin("SedtMaxJobs")->maximum(), 5);
  EXPECT_EQ(Spin("Sedtsplit")->text(), "10");
  EXPECT_EQ(Spin("Sedtsplit")->maximum(), 10);
  EXPECT_EQ(Spin("SedtPriority")->text(), "3");
  EXPECT_EQ(Spin("SEdtTimeout")->text(), "60");
  // Missing keys show their defaults.
  EXPECT_EQ(Spin("SedtBuffer")->text(), "8192");
  EXPECT_EQ(Spin("SedtBuffer")->singleStep(), 1024);
  EXPECT_EQ(Spin("SedtSamplingevery")->text(), "5");
  EXPECT_EQ(Spin("sedtBandwidth")->text(), "50");
  EXPECT_EQ(Spin("SedtRetryFor")->text(), "600");
  EXPECT_EQ(Edit("EdtUserAgent")->text(), "Halvoreen/Beta 0.30C");
  EXPECT_FALSE(Checked("Cboxatonce"));
  EXPECT_TRUE(Checked("CboxSD"));
  EXPECT_FALSE(Checked("CboxSH"));
  EXPECT_EQ(Edit("EdtSDh")->text(), "9");
  EXPECT_EQ(Edit("EdtSDm")->text(), "30");
  EXPECT_EQ(Edit("EdtSHh")->text(), "23");
  EXPECT_EQ(Edit("EdtSHm")->text(), "59");
  EXPECT_EQ(Get<QTabWidget>("PCtlOption")->currentWidget(), Get<QWidget>("TstBase"));

  // OK stores what the boxes show, in the specified order, after the lines that were there.
  Click("btnOK");
  EXPECT_EQ(Setting("BaseOption", "MaxJobs"), "5");
  EXPECT_EQ(Setting("BaseOption", "Priority"), "3");
  // The folder comes back with a trailing slash added to the stored "/data/dl".
  EXPECT_EQ(Setting("BaseOption", "DownloadDir"), "/data/dl/");
  EXPECT_EQ(Setting("BaseOption", "ScheduleDownloadTime"), "9:30");
  EXPECT_EQ(Setting("BaseOption", "atonce"), "0");
  // rfind starting at position 0 can only match at the start, so this is a prefix check: the
  // comment line survives and the existing keys keep their places with the new values.
  const std::string text = ReadFile(Ini());
  EXPECT_EQ(
      text.rfind("; written by hand\r\n[BaseOption]\r\nDownloadDir=/data/dl/\r\nMaxJobs=5\r\n", 0),
      0u);
  // Keys the file lacked are appended in this fixed order after the section's last line, Dir0, and
  // before the blank line that precedes [ProxyList].
  EXPECT_NE(text.find("Dir0=/a\r\nDelay=1\r\nBuffer=8192\r\nLogoLinesMax=100\r\nAutoSaveJob=512\r\n"
                      "HttpReferer=\r\nHttpUserAgent=Halvoreen/Beta 0.30C\r\nBandwidth=50\r\n"
                      "Samplingevery=5\r\nScheduleHangUp=0\r\nRetryFor=600\r\nMaxSpeed=0\r\n"
                      "LimitWindow=0\r\nLimitWindowSpeed=0\r\nLimitWindowFrom=8:00\r\n"
                      "LimitWindowTo=18:00\r\n\r\n[ProxyList]"),
            std::string::npos);
  // OK either deleted the dialog, which turns the QPointer null, or hid it.
  EXPECT_TRUE(dialog_.isNull() || !d().isVisible());
}

// Each case types into one box and then leaves it. The box then shows the text clamped to its
// range: Timeout 700 becomes 600 and 5 becomes 10, an empty box takes the minimum, stray letters
// are dropped ("x12y" gives 12), and a number too large for an int still ends at the maximum (9).
TEST_F(BaseOptionTest, NumberBoxesClampWhenLeft) {
  Open();
  struct Case {
    const char* box;
    const char* typed;
    const char* shown;
  } cases[] = {
      {"SEdtTimeout", "700", "600"},
      {"SEdtTimeout", "5", "10"},
      {"SEdtTimeout", "", "10"},
      {"SEdtTimeout", "x12y", "12"},
      {"SedtMaxJobs", "9", "5"},
      {"SedtDelay", "0", "1"},
      {"SedtBuffer", "100", "1024"},
      {"SedtBuffer", "99999", "32768"},
      {"SedtLogoLinesMax", "5", "10"},
      {"SedtAutoSaveJob", "2048", "1024"},
      {"Sedtsplit", "11", "10"},
      {"SedtPriority", "4", "3"},
      {"sedtBandwidth", "12345", "9999"},
      {"SedtSamplingevery", "10", "9"},
      {"SedtSamplingevery", "999999999999", "9"},
      {"SedtRetryFor", "", "0"},
      {"SedtRetryFor", "100000", "86400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.typed);
    Type(Spin(c.box), QString::fromUtf8(c.typed));
    EXPECT_EQ(Spin(c.box)->text(), c.shown);
  }
}

// OK takes values that are still in a focused box and applies the same clamp as leaving the box
// would.
TEST_F(BaseOptionTest, OkStoresNumbersStillBeingTyped) {
  Open();
  // Unlike the fixture's Type, this leaves the focus in the box, so no focus-out clamp has run
  // before OK.
  auto typeWithoutLeaving = [&](const char* box, const char* text) {
    QSpinBox* spin = Spin(box);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
  };
  typeWithoutLeaving("SedtDelay", "42");
  typeWithoutLeaving("SEdtTimeout", "700");
  // A click by the program does not move the focus out of the box.
  Click("btnOK");
  EXPECT_EQ(Setting("BaseOption", "Timeout"), "600");
  EXPECT_EQ(Setting("BaseOption", "Delay"), "42");
}

// Opening the folder chooser makes the dialog lose and regain activation, which refills every box
// from the file; only the folder just chosen is put back on top of that refill.
TEST_F(BaseOptionTest, ActivationDiscardsEditsButTheChosenFolderSurvives) {
  WriteFile(Ini(), kStored);
  Open();
  Type(Spin("SEdtTimeout"), "300");
  Type(Edit("EdtReferer"), "http://typed/");
  ShowProxyTab();
  std::string offered;
  // The callback gets the stored folder by reference and writes the choice into it.
  d().chooseFolder = [&](QWidget*, std::string& folder) {
    offered = folder;
    // Meanwhile the file changes: the refill reads it again.
    WriteSetting(Ini(), "BaseOption", "Delay", "9");
    folder = "/chosen/place";
  };
  const int before = reloads_;
  d().BedtOpenDirClick();
  // Pumps events for up to 3 s until the chosen folder shows.
  PumpUntil([&] { return Edit("EdtdownloadDir")->text() == "/chosen/place"; }, 3000);
  EXPECT_EQ(offered, "/data/dl");
  EXPECT_GT(reloads_, before);
  EXPECT_EQ(Edit("EdtdownloadDir")->text(), "/chosen/place");
  // The typed Timeout 300 and the typed referer are lost, and Delay shows the 9 written while the
  // chooser was open.
  EXPECT_EQ(Spin("SEdtTimeout")->text(), "60");
  EXPECT_EQ(Edit("EdtReferer")->text(), "");
  EXPECT_EQ(Spin("SedtDelay")->text(), "9");
  // The refill also brings the general tab back to the front, although the proxy tab was showing.
  EXPECT_EQ(Get<QTabWidget>("PCtlOption")->currentWidget(), Get<QWidget>("TstBase"));
  Click("btnOK");
  EXPECT_EQ(Setting("BaseOption", "DownloadDir"), "/chosen/place/");
}

// chooseFolder is left as it is here, so the program's own folder dialog opens as a modal window.
TEST_F(BaseOptionTest, TheProgramsFolderChooserReturnsItsChoice) {
  const std::string target = sandbox_.path("target");
  std::filesystem::create_directories(target);
  Open();
  Type(Spin("SEdtTimeout"), "300");
  // The chooser waits for its answer: it is given once it is up.
  QTimer::singleShot(0, [&] {
    // Runs once the event loop turns, which can be inside the chooser's modal loop, and waits up
    // to 5 s for a modal window before answering it.
    PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
    auto* chooser = qobject_cast<TFrmOpenDir*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    chooser->CBoxDir->setEditText(QString::fromStdString(target));
    chooser->btnOK->click();
  });
  Click("BedtOpenDir");
  PumpUntil([&] { return Edit("EdtdownloadDir")->text().toStdString() == target; }, 3000);
  EXPECT_EQ(Edit("EdtdownloadDir")->text().toStdString(), target);
  // The chooser's activation round refilled Timeout and dropped the typed 300.
  EXPECT_EQ(Spin("SEdtTimeout")->text(), "60");
  // The chooser keeps its recent folders.
  EXPECT_EQ(Setting("BaseOption", "Dir0"), target);
}

// Sending deactivate and activate events directly triggers the same refill as the user switching
// away and back, so the typed 300 gives way to the 120 written meanwhile.
TEST_F(BaseOptionTest, AnActivationFromOutsideRefills) {
  WriteFile(Ini(), kStored);
  Open();
  Type(Spin("SEdtTimeout"), "300");
  WriteSetting(Ini(), "BaseOption", "Timeout", "120");
  QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
  QApplication::sendEvent(&d(), &deactivate);
  QApplication::sendEvent(&d(), &activate);
  EXPECT_EQ(Spin("SEdtTimeout")->text(), "120");
}

// Cancel leaves kStored unchanged at the start of the file, yet the proxy list's column widths are
// still stored: the changed column 1 as 140 and column 0 at its default 100.
TEST_F(BaseOptionTest, CancelWritesNoSettingButTheListWidths) {
  WriteFile(Ini(), kStored);
  Open();
  Type(Spin("SEdtTimeout"), "300");
  Get<QCheckBox>("Cboxatonce")->setChecked(true);
  Grid()->setColumnWidth(1, 140);
  Click("btncancel");
  const std::string text = ReadFile(Ini());
  EXPECT_EQ(text.rfind(kStored, 0), 0u);
  EXPECT_EQ(Setting("ProxyListWidth", "COLWIDTHS1"), "140");
  EXPECT_EQ(Setting("ProxyListWidth", "COLWIDTHS0"), "100");
}

// Widths are read when the dialog is shown: 60 is taken as it is, -90 is used as 90, and a column
// with no key gets 100.
TEST_F(BaseOptionTest, ListWidthsAreReadWhenShown) {
  WriteFile(Ini(), "[ProxyListWidth]\r\nCOLWIDTHS0=60\r\nCOLWIDTHS5=-90\r\n");
  Open();
  EXPECT_EQ(Grid()->columnWidth(0), 60);
  EXPECT_EQ(Grid()->columnWidth(5), 90);
  EXPECT_EQ(Grid()->columnWidth(7), 100);
  // The list uses the font that the fixture's Open passes in.
  EXPECT_EQ(Grid()->font().family(), "Monospace");
}

// One up-down control per row follows whichever of the row's two boxes has the focus and takes
// that box's range: 59 for minutes, 23 for hours.
TEST_F(BaseOptionTest, TimeBoxesShareTheirRowsUpDownAndAreStoredAsTyped) {
  Open();
  auto* sd = Get<TUpDown>("UpDownSD");
  auto* sh = Get<TUpDown>("UpDownSH");
  Edit("EdtSDm")->setFocus();
  // The focus change reaches the up-down control only once events are processed.
  QApplication::processEvents();
  EXPECT_EQ(sd->associate(), Edit("EdtSDm"));
  EXPECT_EQ(sd->maximum(), 59);
  Edit("EdtSHh")->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(sh->associate(), Edit("EdtSHh"));
  EXPECT_EQ(sh->maximum(), 23);
  sh->Step(-1);
  EXPECT_EQ(Edit("EdtSHh")->text(), "22");
  Type(Edit("EdtSDh"), "7");
  Type(Edit("EdtSDm"), "5");
  Edit("EdtSHh")->clear();
  Type(Edit("EdtSHm"), "3");
  Click("btnOK");
  // Times are stored as the boxes' texts joined by a colon, without padding: 7 and 5 give "7:5",
  // and an empty hour gives ":3".
  EXPECT_EQ(Setting("BaseOption", "ScheduleDownloadTime"), "7:5");
  EXPECT_EQ(Setting("BaseOption", "ScheduleHangUpTime"), ":3");
}

// Creating a folder inside the settings path turns that path into a folder, so the write fails; OK
// then shows one warning that names the path and keeps the dialog open.
TEST_F(BaseOptionTest, AnUnwritableFileKeepsTheDialogOpen) {
  Open();
  std::filesystem::create_directories(Ini() + "/inside");
  Click("btnOK");
  ASSERT_EQ(warned_.size(), 1u);
  EXPECT_TRUE(warned_[0].text.contains(QString::fromStdString(Ini())));
  EXPECT_FALSE(dialog_.isNull());
  EXPECT_TRUE(d().isVisible());
}

// Line breaks typed into a field are removed before writing, so the referer stays a single value
// and cannot start a new section; the proxy section stays empty.
TEST_F(BaseOptionTest, TypedLineBreaksCannotReachTheFile) {
  Open();
  Edit("EdtReferer")->setText("http://r/\n[ProxyList]\nEvil=h:1@HTTP(^)[11]");
  Click("btnOK");
  EXPECT_EQ(Setting("BaseOption", "HttpReferer"), "http://r/[ProxyList]Evil=h:1@HTTP(^)[11]");
  EXPECT_TRUE(ReadSettingSection(Ini(), "ProxyList").empty());
}

// Captions are translated when the dialog is built: the language goes back to English right after
// Open, yet the German texts remain.
TEST_F(BaseOptionTest, CaptionsPassThroughTheLanguage) {
  ProgramTranslator().LoadFromText(
      "[German_CHARSET]\nGeneral=Allgemein\nTimeout=Zeitlimit\nDirect Connection=Direkt\n"
      "Yes=Ja\nName=Bezeichnung\nHalvoreen Configure=Einstellungen\n");
  ProgramTranslator().SetCurrentLanguage("German_CHARSET");
  Open();
  ProgramTranslator().SetCurrentLanguage("English");
  EXPECT_EQ(d().windowTitle(), "Einstellungen");
  EXPECT_EQ(Get<QTabWidget>("PCtlOption")->tabText(0), "Allgemein");
  EXPECT_EQ(Get<QLabel>("lblTimeout")->text(), "Zeitlimit");
  // Grid headers and cell texts such as Yes go through the same translation.
  EXPECT_EQ(Grid()->horizontalHeaderItem(0)->text(), "Bezeichnung");
  EXPECT_EQ(Cell(0, 6), "Ja");
}

}  // namespace
}  // namespace halvoreen
