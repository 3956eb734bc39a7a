// A done download in the main window: "Open file" and "Open folder", the double click on a done
// row, and the notice at a job's end, against a private bus with stand-ins for the file manager
// and the notification service; the desktop's handler of file URLs is caught.
#include <QDesktopServices>
#include <QUrl>

#include "app/frmmain.h"
#include "store/settings.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "tests/support/privatebus.h"
#include "views/qt/joblistview.h"

namespace halvoreen {
namespace {

using namespace test;

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  std::vector<QUrl> opened;
 public Q_SLOTS:
  void Open(const QUrl& url) { opened.push_back(url); }
};

const QString kNotices = QStringLiteral("org.freedesktop.Notifications");
const QString kNoticesPath = QStringLiteral("/org/freedesktop/Notifications");

class OpeningTest : public MainWindowTest {
 protected:
  void OpenOnBus() {
    Open();
    w().SetDesktopBus(bus_.Connect());
  }
  // A job of the file name run to its end (done, or stopped on a failure).
  std::string RunJob(NginxPeer& nginx, const std::string& name, int endState) {
    const std::string job = AddJob(nginx.url("/" + name));
    EXPECT_TRUE(engine().StartJob(job));
    EXPECT_TRUE(PumpUntil([&] { return State(job) == endState; }, 30000));
    w().jobList()->SelectRow(Row(job));
    w().pMenuFileListPopup(QPoint(), false);
    return job;
  }
  QString Done(const std::string& name) {
    return QString::fromStdString(sandbox_.path("downloads") + "/" + name);
  }

  UrlCatcher urls_;
  PrivateBus bus_;
};

TEST_F(OpeningTest, ADoneRowOpensItsFileAndItsFolderWhileItsFileExists) {
  TempDir www("halvoreen-opening");
  WriteFile(www.file("done file.bin"), RandomBytes(5000, 1));
  NginxPeer nginx(NginxOptions{www.path()});
  OpenOnBus();
  FakeService manager(bus_.Connect(), QStringLiteral("org.freedesktop.FileManager1"),
                      QStringLiteral("/org/freedesktop/FileManager1"));
  const std::string stopped = AddJob(nginx.url("/other.bin"));
  w().jobList()->SelectRow(Row(stopped));
  w().pMenuFileListPopup(QPoint(), false);
  EXPECT_FALSE(Enabled("pMenuOpenFile"));
  EXPECT_FALSE(Enabled("pMenuOpenFolder"));

  const std::string job = RunJob(nginx, "done%20file.bin", kStateDone);
  EXPECT_TRUE(Enabled("pMenuOpenFile"));
  EXPECT_TRUE(Enabled("pMenuOpenFolder"));
  w().action(QStringLiteral("pMenuOpenFile"))->trigger();
  ASSERT_EQ(urls_.opened.size(), 1u);
  EXPECT_EQ(urls_.opened[0], QUrl::fromLocalFile(Done("done file.bin")));
  w().action(QStringLiteral("pMenuOpenFolder"))->trigger();
  ASSERT_TRUE(PumpUntil([&] { return manager.calls.size() == 1; }));
  EXPECT_EQ(manager.calls[0].arguments()[0].toStringList(),
            QStringList{QUrl::fromLocalFile(Done("done file.bin")).toString()});

  // The double click on the done row opens the file, not the editor.
  Q_EMIT w().jobList()->doubleClicked(w().jobList()->model()->index(Row(job), 0));
  ASSERT_TRUE(PumpUntil([&] { return urls_.opened.size() == 2; }));
  EXPECT_EQ(urls_.opened[1], QUrl::fromLocalFile(Done("done file.bin")));

  // Its file gone, a done row has nothing to open.
  ASSERT_TRUE(QFile::remove(Done("done file.bin")));
  w().pMenuFileListPopup(QPoint(), false);
  EXPECT_FALSE(Enabled("pMenuOpenFile"));
  EXPECT_FALSE(Enabled("pMenuOpenFolder"));
}

TEST_F(OpeningTest, AJobsEndIsNotifiedWithItsFileOrItsReasonAndTheNoticeOpensTheFile) {
  TempDir www("halvoreen-notices");
  for (const char* name : {"report.pdf", "second.pdf", "third.pdf"})
    WriteFile(www.file(name), RandomBytes(3000, 2));
  NginxPeer nginx(NginxOptions{www.path()});
  OpenOnBus();
  EXPECT_TRUE(w().action(QStringLiteral("MmenuNotifications"))->isChecked());
  FakeService service(bus_.Connect(), kNotices, kNoticesPath, {QVariant::fromValue(uint(41))});

  RunJob(nginx, "report.pdf", kStateDone);
  ASSERT_TRUE(PumpUntil([&] { return service.calls.size() == 1; }));
  QList<QVariant> args = service.calls[0].arguments();
  EXPECT_EQ(args[0].toString(), QStringLiteral("Halvoreen"));
  EXPECT_TRUE(args[4].toString().contains(QStringLiteral("report.pdf")))
      << args[4].toString().toStdString();
  EXPECT_TRUE(args[5].toStringList().contains(QStringLiteral("open")));
  EXPECT_TRUE(args[5].toStringList().contains(QStringLiteral("folder")));

  PumpFor(50);  // the notice's id comes back
  QDBusMessage signal =
      QDBusMessage::createSignal(kNoticesPath, kNotices, QStringLiteral("ActionInvoked"));
  signal << uint(41) << QStringLiteral("open");
  bus_.Connect().send(signal);
  ASSERT_TRUE(PumpUntil([&] { return urls_.opened.size() == 1; }));
  EXPECT_EQ(urls_.opened[0], QUrl::fromLocalFile(Done("report.pdf")));

  RunJob(nginx, "missing.bin", kStateStop);
  ASSERT_TRUE(PumpUntil([&] { return service.calls.size() == 2; }));
  args = service.calls[1].arguments();
  EXPECT_TRUE(args[4].toString().contains(QStringLiteral("File not exist")))
      << args[4].toString().toStdString();
  EXPECT_TRUE(args[5].toStringList().isEmpty());

  // Switched off: written at once, and no notice at all.
  w().action(QStringLiteral("MmenuNotifications"))->trigger();
  EXPECT_FALSE(w().action(QStringLiteral("MmenuNotifications"))->isChecked());
  EXPECT_EQ(ReadSetting(sandbox_.path("Halvoreen.ini"), "View", "Notifications", ""), "0");
  RunJob(nginx, "second.pdf", kStateDone);
  RunJob(nginx, "missing.bin", kStateStop);
  // On again: the next notice is the third; the bus keeps the order of the calls.
  w().action(QStringLiteral("MmenuNotifications"))->trigger();
  RunJob(nginx, "third.pdf", kStateDone);
  ASSERT_TRUE(PumpUntil([&] { return service.calls.size() >= 3; }));
  EXPECT_EQ(service.calls.size(), 3u);
  EXPECT_TRUE(service.calls[2].arguments()[4].toString().contains(QStringLiteral("third.pdf")));
}

}  // namespace
}  // namespace halvoreen

#include "opening_test.moc"
