// The main window's companions: the two toggles written at once, the basket's place kept across
// an exit and a start, links dropped on the basket or the window or pasted into the list,
// minimising without a tray, the tray menu, and "Help Topics" opening the manual.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <filesystem>
#include <functional>

#include "app/manual.h"
#include "dialogs/about.h"
#include "dialogs/addfile.h"
#include "integration/DropURL.h"
#include "integration/Tray.h"
#include "integration/clipmonitor.h"
#include "store/settings.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "tests/support/process.h"
#include "views/qt/joblistview.h"

namespace halvoreen {
namespace {

using namespace test;

// Adds helpers over the main-window fixture: reading the sandbox's settings file, finding the add
// dialogs on screen, and dropping a link on the drop basket without a real drag.
class CompanionsTest : public MainWindowTest {
 protected:
  // sendPostedEvents with DeferredDelete runs the pending deleteLater calls now, so rejected
  // dialogs are gone before the base fixture tears down the window.
  ~CompanionsTest() override {
    // Open dialogs close as the user would close them, before the window goes.
    for (TFrmAddFile* d : AddDialogs()) d->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::string Ini() { return sandbox_.path("Halvoreen.ini"); }
  // Returns "absent" when the key is not in the file, so a test can tell a missing key from a
  // stored "0".
  std::string Setting(const char* section, const char* key) {
    return ReadSetting(Ini(), section, key, "absent");
  }
  void WriteIni(const std::string& text) { WriteFile(Ini(), text); }
  // Only visible dialogs count, so a dialog that was rejected but not yet deleted drops out of the
  // list at once.
  std::vector<TFrmAddFile*> AddDialogs() {
    std::vector<TFrmAddFile*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TFrmAddFile*>(w); d && d->isVisible()) found.push_back(d);
    return found;
  }
  // The text/x-moz-url part is the address, a newline and the title as raw UTF-16, two bytes per
  // character: "a\nb" is three characters, so six bytes. With an empty title only the URL list is
  // set. PumpFor(20) lets the queued work, such as opening the dialog, run.
  void Drop(const QString& address, const QString& mozTitle) {
    QMimeData data;
    data.setUrls({QUrl(address)});
    if (!mozTitle.isEmpty()) {
      const QString moz = address + QStringLiteral("\n") + mozTitle;
      data.setData(QStringLiteral("text/x-moz-url"),
                   QByteArray(reinterpret_cast<const char*>(moz.utf16()), moz.size() * 2));
    }
    // The drag entry goes first, as in a real drag, and then the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w().dropBasket(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w().dropBasket(), &drop);
    PumpFor(20);
  }
};

// Pairs a menu action's object name with the BaseOption key it writes.
struct ToggleCase {
  const char* action;
  const char* key;
};

TEST_F(CompanionsTest, TogglesAreWrittenAtOnce) {
  Open();
  const ToggleCase toggles[] = {{"MmenuClipboardMonitor", "ClipMonitor"},
                                {"MmenuDropBasket", "DropBasket"}};
  for (const ToggleCase& t : toggles) {
    QAction* entry = w().action(QString::fromUtf8(t.action));
    EXPECT_FALSE(entry->isChecked()) << t.action;
    // Each trigger flips the check and must store the new value in the same step, before any later
    // save.
    entry->trigger();
    // In the file before anything else is saved.
    EXPECT_EQ(Setting("BaseOption", t.key), "1") << t.key;
    EXPECT_TRUE(entry->isChecked()) << t.action;
    entry->trigger();
    EXPECT_EQ(Setting("BaseOption", t.key), "0") << t.key;
    EXPECT_FALSE(entry->isChecked()) << t.action;
  }
  // Both toggles are off after the loop, so this trigger switches the monitor on again.
  w().action("MmenuClipboardMonitor")->trigger();
  EXPECT_TRUE(w().clipboardMonitor()->IsOn());
  w().action("MmenuDropBasket")->trigger();
  EXPECT_TRUE(w().dropBasket()->isVisible());
  w().action("MmenuDropBasket")->trigger();
  EXPECT_FALSE(w().dropBasket()->isVisible());
}

TEST_F(CompanionsTest, SettingsAtStartSetTheMonitorTheBasketAndTheirChecks) {
  WriteIni(
      "[BaseOption]\r\nClipMonitor=1\r\nDropBasket=0\r\n[DropForm]\r\nLeft=321\r\nTop=123\r\n");
  Open();
  EXPECT_TRUE(w().clipboardMonitor()->IsOn());
  EXPECT_TRUE(w().action("MmenuClipboardMonitor")->isChecked());
  // Made but not shown; switching it on shows it at the stored place.
  ASSERT_NE(w().dropBasket(), nullptr);
  EXPECT_FALSE(w().dropBasket()->isVisible());
  EXPECT_FALSE(w().action("MmenuDropBasket")->isChecked());
  w().action("MmenuDropBasket")->trigger();
  EXPECT_TRUE(w().dropBasket()->isVisible());
  EXPECT_EQ(w().dropBasket()->pos(), QPoint(321, 123));
}

TEST_F(CompanionsTest, BasketPlaceSurvivesAnExitAndAStart) {
  WriteIni("[BaseOption]\r\nDropBasket=1\r\n[DropForm]\r\nLeft=40\r\nTop=50\r\n");
  Open();
  ASSERT_TRUE(w().dropBasket()->isVisible());
  EXPECT_EQ(w().dropBasket()->pos(), QPoint(40, 50));
  // Closing must write this moved place, not the 40,50 it was opened at.
  w().dropBasket()->move(700, 420);
  w().close();
  EXPECT_EQ(Setting("DropForm", "Left"), "700");
  EXPECT_EQ(Setting("DropForm", "Top"), "420");
  // Destroys the first window, so the next Open builds a fresh one that reads its state from the
  // file.
  window_.reset();

  Open();
  EXPECT_TRUE(w().dropBasket()->isVisible());
  EXPECT_EQ(w().dropBasket()->pos(), QPoint(700, 420));
}

TEST_F(CompanionsTest, DroppedLinkOpensTheAddDialogWithItsTitleAsComment) {
  WriteIni("[BaseOption]\r\nDropBasket=1\r\n");
  Open();
  Drop(QStringLiteral("http://127.0.0.1:9/pub/tool.tar.gz"), QStringLiteral("Tool, latest"));
  ASSERT_EQ(AddDialogs().size(), 1u);
  TFrmAddFile* dialog = AddDialogs()[0];
  EXPECT_EQ(dialog->findChild<QLineEdit*>("EdtUrl")->text(), "http://127.0.0.1:9/pub/tool.tar.gz");
  EXPECT_EQ(dialog->findChild<QLineEdit*>("edtnote")->text(), "Tool, latest");
  // NoDialogOpen stays false while the add dialog is up; that is what makes the second drop below
  // open nothing.
  EXPECT_FALSE(w().NoDialogOpen);
  // The hand-off texts are spent.
  EXPECT_TRUE(w().handOff.PendingUrl.empty());
  EXPECT_TRUE(w().handOff.PendingNote.empty());

  // A second drop while the dialog is open opens nothing and is not kept for later.
  Drop(QStringLiteral("http://127.0.0.1:9/other.bin"), QString());
  EXPECT_EQ(AddDialogs().size(), 1u);
  // The pump after reject lets the dialog's closing be handled before NoDialogOpen is checked.
  dialog->reject();
  PumpFor(20);
  EXPECT_TRUE(w().NoDialogOpen);
  EXPECT_TRUE(AddDialogs().empty());
  EXPECT_TRUE(w().handOff.PendingUrl.empty());
}

// With no text/x-moz-url data there is no title, so the comment falls back to the address itself.
TEST_F(CompanionsTest, DroppedLinkWithoutTitleGetsItsAddressAsComment) {
  WriteIni("[BaseOption]\r\nDropBasket=1\r\n");
  Open();
  Drop(QStringLiteral("ftp://127.0.0.1/pub/a.iso"), QString());
  ASSERT_EQ(AddDialogs().size(), 1u);
  EXPECT_EQ(AddDialogs()[0]->findChild<QLineEdit*>("edtnote")->text(), "ftp://127.0.0.1/pub/a.iso");
}

TEST_F(CompanionsTest, LinksDroppedOnTheWindowOrPastedInTheListOpenTheAddDialog) {
  Open();
  // Drops go to the list's viewport, the widget that receives drag events in a scrolling view.
  QWidget* list = w().jobList()->viewport();
  struct Case {
    const char* name;
    std::function<void(QMimeData&)> fill;
    QString address, note;
  };
  const QString moz = QStringLiteral("http://127.0.0.1:9/m.zip\nThe title");
  // The plain-text case checks that leading blanks are trimmed and only the first line is taken as
  // the address.
  const Case cases[] = {
      {"uri-list", [](QMimeData& d) { d.setUrls({QUrl("https://127.0.0.1:9/u.iso")}); },
       "https://127.0.0.1:9/u.iso", "https://127.0.0.1:9/u.iso"},
      {"x-moz-url",
       [&](QMimeData& d) {
         d.setData(QStringLiteral("text/x-moz-url"),
                   QByteArray(reinterpret_cast<const char*>(moz.utf16()), moz.size() * 2));
       },
       "http://127.0.0.1:9/m.zip", "The title"},
      {"plain text", [](QMimeData& d) { d.setText("  ftp://127.0.0.1/pub/t.tgz\nmore"); },
       "ftp://127.0.0.1/pub/t.tgz", "ftp://127.0.0.1/pub/t.tgz"},
  };
  // Each format is tried twice: dropped on the list (paste false) and pasted with Ctrl+V (paste
  // true).
  for (const Case& c : cases) {
    for (bool paste : {false, true}) {
      // Made on the heap because the clipboard takes ownership of mime data given to setMimeData.
      // On the drop path it is deleted here once both events are sent.
      auto* data = new QMimeData;
      c.fill(*data);
      if (paste) {
        QApplication::clipboard()->setMimeData(data);
        // A shortcut works in the active window.
        QApplication::setActiveWindow(&w());
        // Waits up to 2000 ms for the window to become active, since the shortcut only fires
        // there.
        PumpUntil([this] { return QApplication::activeWindow() == &w(); }, 2000);
        w().jobList()->setFocus();
        QTest::keyClick(w().jobList(), Qt::Key_V, Qt::ControlModifier);
      } else {
        QDragEnterEvent enter(QPoint(10, 10), Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &enter);
        EXPECT_TRUE(enter.isAccepted()) << c.name;
        QDropEvent drop(QPointF(10, 10), Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &drop);
        delete data;
      }
      PumpFor(20);
      // The failure message names the format and the paste flag, so the failing one of the six
      // runs can be told apart.
      ASSERT_EQ(AddDialogs().size(), 1u) << c.name << paste;
      TFrmAddFile* dialog = AddDialogs()[0];
      EXPECT_EQ(dialog->findChild<QLineEdit*>("EdtUrl")->text(), c.address) << c.name << paste;
      EXPECT_EQ(dialog->findChild<QLineEdit*>("edtnote")->text(), c.note) << c.name << paste;
      dialog->reject();
      PumpFor(20);
    }
  }
  // Text that is no address is refused at the drag's entry and pastes nothing.
  QMimeData words;
  words.setText(QStringLiteral("just some words"));
  QDragEnterEvent enter(QPoint(10, 10), Qt::LinkAction, &words, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &enter);
  // Refusal at the drag entry means no drop would follow.
  EXPECT_FALSE(enter.isAccepted());
  QApplication::clipboard()->setText(QStringLiteral("just some words"));
  QApplication::setActiveWindow(&w());
  // The add-dialog count stays empty after the pump, showing the paste was ignored.
  QTest::keyClick(w().jobList(), Qt::Key_V, Qt::ControlModifier);
  PumpFor(20);
  EXPECT_TRUE(AddDialogs().empty());
}

TEST_F(CompanionsTest, WithoutATrayMinimisingKeepsTheWindowReachable) {
  Open();
  // The test only holds where no system tray exists, so it stops here otherwise.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_FALSE(w().trayIcon()->Present());
  w().showMinimized();
  PumpFor(50);
  EXPECT_TRUE(w().isMinimized());
  EXPECT_TRUE(w().isVisible());
  // The tray menu exists even without a tray, and its show action must bring the window back from
  // minimised.
  w().trayIcon()->menu()->findChild<QAction*>("pMenuShowMainForm")->trigger();
  PumpFor(20);
  EXPECT_FALSE(w().isMinimized());
  EXPECT_TRUE(w().isVisible());
}

TEST_F(CompanionsTest, TrayIconAndMenu) {
  Open();
  QSystemTrayIcon* icon = w().trayIcon()->icon();
  EXPECT_EQ(icon->toolTip(), "Halvoreen Beta 0.30C");
  EXPECT_FALSE(icon->icon().isNull());
  EXPECT_FALSE(w().windowIcon().isNull());
  QMenu* menu = w().trayIcon()->menu();
  EXPECT_EQ(icon->contextMenu(), menu);
  // The separator counts as one of the five actions.
  ASSERT_EQ(menu->actions().size(), 5);
  // The captions of the language in force, from the first show on.
  EXPECT_EQ(menu->actions()[0]->text(), "&Show main window");
  EXPECT_EQ(menu->actions()[1]->text(), "Pause all");
  EXPECT_EQ(menu->actions()[2]->text(), "Resume all");
  EXPECT_TRUE(menu->actions()[3]->isSeparator());
  EXPECT_EQ(menu->actions()[4]->text(), "E&xit");

  // Exit from the tray must emit Closed exactly once and hide the window.
  QSignalSpy closed(&w(), &TfrmMain::Closed);
  menu->findChild<QAction*>("pMenuExit")->trigger();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(w().isVisible());
}

TEST_F(CompanionsTest, TrayPausesAndResumesEveryJobAndCountsTheRunningOnes) {
  TempDir www("halvoreen-tray");
  // Each file is 1 << 20 bytes, that is 1,048,576.
  for (const char* name : {"a.bin", "b.bin"}) WriteFile(www.file(name), RandomBytes(1 << 20, 7));
  NginxPeer nginx(NginxOptions{www.path()});
  Open();
  // Each job's own limit keeps it running for the test's length.
  const std::string a = AddJob(nginx.url("/a.bin"), 2, {{"MaxSpeed", "16"}});
  const std::string b = AddJob(nginx.url("/b.bin"), 1, {{"MaxSpeed", "16"}});
  QMenu* menu = w().trayIcon()->menu();
  menu->findChild<QAction*>("pMenuResumeAll")->trigger();
  EXPECT_EQ(State(a), kStateLoading);
  EXPECT_EQ(State(b), kStateLoading);
  // Called directly to refresh the tooltip now instead of waiting for its timer.
  w().TimerHistogramTimer();
  const QString tip = w().trayIcon()->icon()->toolTip();
  // The tooltip's second line counts the running jobs, two here.
  EXPECT_TRUE(tip.startsWith("Halvoreen Beta 0.30C\n2 downloads, ")) << tip.toStdString();

  menu->findChild<QAction*>("pMenuPauseAll")->trigger();
  // Pausing is not immediate, so both states are polled for up to 20 seconds.
  ASSERT_TRUE(PumpUntil([&] { return State(a) == kStateStop && State(b) == kStateStop; }, 20000));
  w().TimerHistogramTimer();
  // With no job running, the tooltip falls back to its first line alone.
  EXPECT_EQ(w().trayIcon()->icon()->toolTip(), "Halvoreen Beta 0.30C");
}

TEST_F(CompanionsTest, TheSpeedPanelsLimitIsStoredAndHoldsAtOnce) {
  Open();
  // Panel 1 opens its own context menu, from which the program's limit is chosen.
  EXPECT_EQ(w().statusPanel(1)->contextMenuPolicy(), Qt::CustomContextMenu);
  w().SetProgramSpeedLimit(256);
  EXPECT_EQ(Setting("BaseOption", "MaxSpeed"), "256");
  // The limit is stored as given and handed to the engine times 1024: 256 becomes 262,144.
  EXPECT_EQ(engine().programRate(), 256 * 1024);
  // Zero reaches the engine as zero.
  w().SetProgramSpeedLimit(0);
  EXPECT_EQ(engine().programRate(), 0);
}

// Receives what QDesktopServices::openUrl would hand to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // While registered, QDesktopServices::openUrl hands file URLs to the Open slot instead of the
  // desktop. The destructor unregisters, so later tests are not routed to a destroyed object.
  UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
  std::vector<QUrl> opened;
 public Q_SLOTS:
  void Open(const QUrl& url) { opened.push_back(url); }
};

// The programs "Help Topics" finds on the PATH, for one test: none, or a stand-in opener.
class OpenerPath {
 public:
  // PATH is replaced by the temporary folder alone. With no script that folder is empty and no
  // xdg-open is found. With a script, an executable xdg-open running it is written there, with an
  // empty args file beside it. The destructor puts the saved PATH back.
  explicit OpenerPath(const char* openerScript = nullptr)
      : dir_("halvoreen-opener"), saved_(qgetenv("PATH")) {
    if (openerScript) {
      const std::string opener = dir_.file("xdg-open");
      WriteFile(opener, std::string("#!/bin/sh\n") + openerScript + "\n");
      // Sets the script to owner read, write and execute, so the shell can run it.
      std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
      WriteFile(dir_.file("args"), "");
    }
    qputenv("PATH", QByteArray::fromStdString(dir_.path()));
  }
  ~OpenerPath() { qputenv("PATH", saved_); }
  std::string file(const char* name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  QByteArray saved_;
};

TEST_F(CompanionsTest, HelpTopicsOpensTheManualsFirstPage) {
  UrlCatcher catcher;
  Open();
  // Without the desktop's opener the desktop services are asked.
  OpenerPath none;
  w().action("MmenuHelpTopics")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !catcher.opened.empty(); }, 5000));
  ASSERT_EQ(catcher.opened.size(), 1u);
  EXPECT_EQ(catcher.opened[0].toLocalFile().toStdString(),
            std::string(HALVOREEN_SOURCE_DIR) + "/docs/manual/index.html");
}

TEST_F(CompanionsTest, HelpTopicsSaysWhereTheManualIsWhenNoBrowserStarts) {
  Open();
  const std::string manual = std::string(HALVOREEN_SOURCE_DIR) + "/docs/manual/index.html";
  auto box = [&] { return w().findChild<QMessageBox*>("ManualNotShownBox"); };
  {
    OpenerPath shown("echo \"$1\" > \"${0%/*}/args\"; exit 0");
    w().action("MmenuHelpTopics")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !ReadFile(shown.file("args")).empty(); }, 10000));
    // echo adds the trailing newline.
    EXPECT_EQ(ReadFile(shown.file("args")), "file://" + manual + "\n");
    // Gives a message box 200 ms to appear if the program wrongly showed one.
    PumpFor(200);
    EXPECT_EQ(box(), nullptr);
  }
  // The shown opener's scope has ended and PATH was restored before this one replaces it.
  OpenerPath failing("exit 3");  // as the opener ends when it finds no browser
  w().action("MmenuHelpTopics")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return box() != nullptr; }, 10000));
  // The box must give the manual's path so the user can open it by hand.
  EXPECT_TRUE(box()->text().contains(QString::fromStdString(manual)))
      << box()->text().toStdString();
  box()->close();
}

TEST_F(CompanionsTest, AboutBoxLinksToTheManual) {
  Open();
  w().action("MmenuAbout")->trigger();
  PumpFor(20);
  auto* box = w().findChild<TfrmAbout*>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  // The About box counts as an open dialog until it is accepted.
  EXPECT_FALSE(w().NoDialogOpen);
  EXPECT_EQ(box->findChild<QLabel*>("lblWebsite")->text().toStdString(),
            "file://" + std::string(HALVOREEN_SOURCE_DIR) + "/docs/manual/index.html");
  box->accept();
  // Waits up to 2000 ms for the dialog flag to clear and the main window to be enabled again.
  EXPECT_TRUE(PumpUntil([this] { return w().NoDialogOpen && w().isEnabled(); }, 2000));
}

TEST(ManualPlace, InstalledCopyBesideTheProgramComesFirst) {
  TempDir prefix("halvoreen-prefix");
  const std::string manual = prefix.path() + "/share/doc/halvoreen/manual";
  std::filesystem::create_directories(prefix.path() + "/bin");
  // Without an installed copy the source tree's is used.
  EXPECT_EQ(ManualIndexPath(QString::fromStdString(prefix.path() + "/bin")).toStdString(),
            std::string(HALVOREEN_SOURCE_DIR) + "/docs/manual/index.html");
  // Once the installed copy exists, the same call must prefer it.
  std::filesystem::create_directories(manual);
  WriteFile(manual + "/index.html", "<html></html>");
  EXPECT_EQ(ManualIndexPath(QString::fromStdString(prefix.path() + "/bin")).toStdString(),
            manual + "/index.html");
}

}  // namespace
}  // namespace halvoreen

#include "companions_test.moc"
