// The desktop companions on a real X server (Xvfb, started here): a second program (xclip)
// copies an address and the running window offers it in the add-job dialog, which downloads it
// from nginx; nothing is offered while the monitor is off, while a dialog is open, while the
// program is the active one, or for the text copied before the start. Then minimising with and
// without a system tray (a tray is simulated by owning its X selection).
// The X server and the application are set up before any test: see XServer below.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dialogs/addfile.h"
#include "integration/Tray.h"
#include "store/jobstate.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/nginx_peer.h"
#include "tests/support/process.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::chrono_literals;

// One X server for the whole program, started before the application exists (so that Qt
// meets it) and stopped after the last test.
class XServer : public ::testing::Environment {
 public:
  static const std::string& Display() { return display_; }

  void SetUp() override {
    logs_ = std::make_unique<TempDir>("halvoreen-xvfb");
    // The server takes the first free display itself and writes its number once it accepts
    // connections, so test programs run side by side never meet on one number.
    const std::string numberFile = logs_->file("display");
    auto xvfb = std::make_unique<Process>(
        std::vector<std::string>{"sh", "-c",
                                 "exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp "
                                 "3>\"$1\"",
                                 "sh", numberFile},
        logs_->file("xvfb.log"));
    const auto number = [&] {
      const std::string text = ReadText(numberFile);
      return text.ends_with("\n") ? text.substr(0, text.size() - 1) : std::string();
    };
    if (WaitUntil([&] { return !number().empty() || !xvfb->Running(); }, 10000ms) &&
        !number().empty()) {
      display_ = ":" + number();
      xvfb_ = std::move(xvfb);
    }
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << ReadText(logs_->file("xvfb.log"));
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No desktop bus: the tray is the X one, present or absent as each test makes it.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    TestApp();
  }
  // The application is not used after this; its connection simply breaks.
  void TearDown() override {
    if (xvfb_) xvfb_->Stop();
  }

 private:
  static inline std::string display_;
  std::unique_ptr<TempDir> logs_;
  std::unique_ptr<Process> xvfb_;
};

[[maybe_unused]] ::testing::Environment* const kXServer =
    ::testing::AddGlobalTestEnvironment(new XServer);

class DesktopXvfbTest : public MainWindowTest {
 protected:
  DesktopXvfbTest() : served_("halvoreen-served") {
    if (XServer::Display().empty()) throw std::runtime_error("no X server");
  }
  ~DesktopXvfbTest() override {
    for (TFrmAddFile* d : AddDialogs()) d->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // xclip, a program of its own, owns the clipboard until it is stopped or another owner comes.
  // Returns once this program has been told of the change (its monitor has then seen it).
  void CopyInAnotherProgram(const std::string& text) {
    auto told = std::make_shared<int>(0);
    const QMetaObject::Connection counting = QObject::connect(
        QGuiApplication::clipboard(), &QClipboard::dataChanged, [told] { ++*told; });
    const std::string file = served_.file("clip.txt");
    WriteText(file, text);
    xclip_ = std::make_unique<Process>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-i", file},
        served_.file("xclip.log"), EnvList{{"DISPLAY", XServer::Display()}});
    // Done once the clipboard gives the text to a third program.
    const std::string pasted = served_.file("pasted.txt");
    ASSERT_TRUE(WaitUntil(
        [&] {
          RunCommand({"sh", "-c", "xclip -o -selection clipboard > " + pasted},
                     served_.file("xclip-o.log"));
          return ReadText(pasted) == text;
        },
        10000ms));
    EXPECT_TRUE(PumpUntil([&] { return *told > 0; }, 10000));
    QObject::disconnect(counting);
  }
  // Takes the keyboard focus away from every window: the program is no longer the active one.
  static void Deactivate() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
    PumpUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 3000);
  }
  static std::vector<TFrmAddFile*> AddDialogs() {
    std::vector<TFrmAddFile*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TFrmAddFile*>(w); d && d->isVisible()) found.push_back(d);
    return found;
  }
  void Settings(const std::string& extra) {
    std::filesystem::create_directories(sandbox_.path("downloads"));
    WriteFile(sandbox_.path("Halvoreen.ini"),
              "[BaseOption]\r\nDownloadDir=" + sandbox_.path("downloads") + "/\r\nMaxSplit=3\r\n" +
                  extra);
  }

  TempDir served_;
  std::unique_ptr<Process> xclip_;
};

TEST_F(DesktopXvfbTest, CopiedAddressOpensTheAddDialogAndDownloads) {
  std::string data(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  WriteText(served_.file("copied.bin"), data);
  NginxPeer nginx({served_.path()});

  // On the clipboard before the start: never offered. (This program's X connection outlives
  // the window, so its news of that copy is taken in before the window exists, as at a start.)
  CopyInAnotherProgram(nginx.url("/startup.bin"));
  PumpFor(300);
  Settings("ClipMonitor=1\r\n");
  Open();
  Deactivate();
  ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
  PumpFor(800);
  EXPECT_TRUE(AddDialogs().empty());

  CopyInAnotherProgram(nginx.url("/copied.bin"));
  ASSERT_TRUE(PumpUntil([&] { return AddDialogs().size() == 1; }, 10000));
  TFrmAddFile* dialog = AddDialogs()[0];
  EXPECT_EQ(dialog->findChild<QLineEdit*>("EdtUrl")->text().toStdString(),
            nginx.url("/copied.bin"));
  EXPECT_FALSE(w().NoDialogOpen);

  // While the dialog is open another copy opens nothing, and is not kept for later.
  CopyInAnotherProgram(nginx.url("/ignored.bin"));
  PumpFor(800);
  EXPECT_EQ(AddDialogs().size(), 1u);

  // Enter on the dialog: the job is added and, "Download immediately" being ticked, fetched.
  dialog->findChild<QPushButton*>("btnOK")->click();
  ASSERT_TRUE(PumpUntil([&] { return AddDialogs().empty(); }, 5000));
  ASSERT_EQ(engine().rows().RowCount(), 1);
  const std::string key = engine().rows().Rows()[0].jobKey;
  EXPECT_EQ(engine().store().ReadJobValue(key, "URL", ""), nginx.url("/copied.bin"));
  ASSERT_TRUE(PumpUntil([&] { return State(key) == kStateDone; }, 60000)) << State(key);
  EXPECT_EQ(ReadFile(sandbox_.path("downloads/copied.bin")), data);
  PumpFor(800);
  EXPECT_TRUE(AddDialogs().empty());
  EXPECT_EQ(engine().rows().RowCount(), 1);
}

TEST_F(DesktopXvfbTest, NothingIsOfferedWhileOffOrWhileTheProgramIsActive) {
  Settings("ClipMonitor=0\r\n");
  Open();
  Deactivate();
  CopyInAnotherProgram("http://127.0.0.1:9/while-off.bin");
  PumpFor(1000);
  EXPECT_TRUE(AddDialogs().empty());

  // On, but the user works in this program.
  w().action("MmenuClipboardMonitor")->trigger();
  w().activateWindow();
  ASSERT_TRUE(
      PumpUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 5000));
  CopyInAnotherProgram("ftp://127.0.0.1/while-active.iso");
  PumpFor(1000);
  EXPECT_TRUE(AddDialogs().empty());

  // The same program in the background: the next copy is offered, with every line of it.
  Deactivate();
  CopyInAnotherProgram("FTP://127.0.0.1/pub/a.iso\nsecond line");
  ASSERT_TRUE(PumpUntil([&] { return AddDialogs().size() == 1; }, 10000));
  // A one-line box shows the text up to the line break; the dialog received it whole.
  EXPECT_TRUE(AddDialogs()[0]->findChild<QLineEdit*>("EdtUrl")->text().startsWith(
      "FTP://127.0.0.1/pub/a.iso"));
}

// Owns the X selection by which a system tray announces itself, from a connection of its own.
class FakeTray {
 public:
  FakeTray() {
    connection_ = xcb_connect(XServer::Display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, sizeof(name) - 1, name), nullptr);
    xcb_set_selection_owner(connection_, window_, atom->atom, XCB_CURRENT_TIME);
    free(atom);
    xcb_flush(connection_);
  }
  ~FakeTray() { xcb_disconnect(connection_); }

 private:
  xcb_connection_t* connection_;
  xcb_window_t window_;
};

TEST_F(DesktopXvfbTest, WithoutATrayMinimisingLeavesTheWindowReachable) {
  Settings("");
  Open();
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  w().showMinimized();
  PumpFor(300);
  EXPECT_TRUE(w().isVisible());
  EXPECT_TRUE(w().isMinimized());
}

TEST_F(DesktopXvfbTest, WithATrayMinimisingHidesTheWindowBehindTheIcon) {
  FakeTray tray;
  Settings("");
  Open();
  ASSERT_TRUE(PumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 3000));
  EXPECT_TRUE(w().trayIcon()->Present());
  w().showMinimized();
  ASSERT_TRUE(PumpUntil([&] { return !w().isVisible(); }, 3000));

  // A double click on the icon brings it back.
  Q_EMIT w().trayIcon()->icon()->activated(QSystemTrayIcon::DoubleClick);
  ASSERT_TRUE(PumpUntil([&] { return w().isVisible(); }, 3000));
  EXPECT_FALSE(w().isMinimized());

  // Other clicks on the icon do nothing; the menu entry does the same as the double click.
  w().showMinimized();
  ASSERT_TRUE(PumpUntil([&] { return !w().isVisible(); }, 3000));
  Q_EMIT w().trayIcon()->icon()->activated(QSystemTrayIcon::Trigger);
  PumpFor(200);
  EXPECT_FALSE(w().isVisible());
  w().trayIcon()->menu()->findChild<QAction*>("pMenuShowMainForm")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return w().isVisible(); }, 3000));
  EXPECT_FALSE(w().isMinimized());

  // Hidden behind the icon, the window still ends the program from the tray menu.
  w().showMinimized();
  ASSERT_TRUE(PumpUntil([&] { return !w().isVisible(); }, 3000));
  QSignalSpy closed(&w(), &TfrmMain::Closed);
  w().trayIcon()->menu()->findChild<QAction*>("pMenuExit")->trigger();
  EXPECT_TRUE(PumpUntil([&] { return closed.count() == 1; }, 5000));
}

}  // namespace
}  // namespace halvoreen
