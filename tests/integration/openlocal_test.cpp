// Opening a done file on the desktop and its end notice, against a private bus with stand-ins
// for the file manager and the notification service; the desktop's URL handlers are caught.
#include "integration/openlocal.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "integration/donenotice.h"
#include "tests/app/qtapp.h"
#include "tests/support/privatebus.h"

namespace halvoreen {
namespace {

using namespace test;

// Takes the place of the desktop's handler of file URLs.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Registers this object as the handler of file URLs, so QDesktopServices calls Open instead of
  // starting a desktop program.
  UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  // Unregistering keeps later tests from reaching a destroyed object.
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  std::vector<QUrl> opened;
 public Q_SLOTS:
  void Open(const QUrl& url) { opened.push_back(url); }
};

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kNotices = QStringLiteral("org.freedesktop.Notifications");
const QString kNoticesPath = QStringLiteral("/org/freedesktop/Notifications");

class OpenLocalTest : public ::testing::Test {
 protected:
  OpenLocalTest() {
    TestApp();
    // The blanks and quotes in the name check that the file URL is built from the path and not
    // pasted together.
    file_ = dir_.filePath(QStringLiteral("a file 'with' spaces.bin"));
    QFile f(file_);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The QFile closes at the end of the constructor, so the bytes are on disk before any test
    // runs.
    f.write("data");
  }
  QTemporaryDir dir_;
  QString file_;
  UrlCatcher urls_;
  PrivateBus bus_;
  // Used as the context object passed to OpenLocalFolder.
  QObject context_;
};

TEST_F(OpenLocalTest, TheFileOpensByItsUrl) {
  EXPECT_TRUE(OpenLocalFile(file_));
  ASSERT_EQ(urls_.opened.size(), 1u);
  // Exactly one URL is opened, the file's own.
  EXPECT_EQ(urls_.opened[0], QUrl::fromLocalFile(file_));
}

TEST_F(OpenLocalTest, TheFolderShowsInTheFileManagerWithTheFileSelected) {
  FakeService manager(bus_.Connect(), kFileManager, kFileManagerPath);
  OpenLocalFolder(bus_.Connect(), file_, &context_);
  ASSERT_TRUE(PumpUntil([&] { return !manager.calls.empty(); }));
  const QDBusMessage& call = manager.calls[0];
  EXPECT_EQ(call.interface(), kFileManager);
  EXPECT_EQ(call.member(), QStringLiteral("ShowItems"));
  ASSERT_EQ(call.arguments().size(), 2);
  // ShowItems gets a list holding only the file's URL, and an empty second argument.
  EXPECT_EQ(call.arguments()[0].toStringList(), QStringList{QUrl::fromLocalFile(file_).toString()});
  EXPECT_EQ(call.arguments()[1].toString(), QString());
  // Time for a late fallback to show up; none may come once the file manager has answered.
  PumpFor(100);
  EXPECT_TRUE(urls_.opened.empty());
}

TEST_F(OpenLocalTest, WithoutAFileManagerTheFolderOpensByItsUrl) {
  OpenLocalFolder(bus_.Connect(), file_, &context_);
  // No file manager is registered on this bus, so the fallback comes after the failed call, and
  // the loop must be pumped.
  ASSERT_TRUE(PumpUntil([&] { return !urls_.opened.empty(); }));
  EXPECT_EQ(urls_.opened[0], QUrl::fromLocalFile(dir_.path()));
  // No bus at all: the same.
  OpenLocalFolder(QDBusConnection(QStringLiteral("halvoreen-no-such-bus")), file_, &context_);
  ASSERT_EQ(urls_.opened.size(), 2u);
  EXPECT_EQ(urls_.opened[1], QUrl::fromLocalFile(dir_.path()));
}

TEST_F(OpenLocalTest, ANoticeCarriesItsTextsAndItsActionsComeBackForItsOwnIdOnly) {
  FakeService service(bus_.Connect(), kNotices, kNoticesPath, {QVariant::fromValue(uint(7))});
  DoneNotices notices(bus_.Connect(), nullptr);
  QSignalSpy open(&notices, &DoneNotices::OpenRequested);
  QSignalSpy folder(&notices, &DoneNotices::FolderRequested);
  notices.Done(file_, QStringLiteral("Done"), QStringLiteral("body"), QStringLiteral("Open"),
               QStringLiteral("Open folder"));
  ASSERT_TRUE(PumpUntil([&] { return service.calls.size() == 1; }));
  const QList<QVariant> args = service.calls[0].arguments();
  // Notify takes 8 arguments: index 0 is the program name, 3 the summary, 4 the body and 5 the
  // actions as key and label pairs.
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(service.calls[0].member(), QStringLiteral("Notify"));
  EXPECT_EQ(args[0].toString(), QStringLiteral("Halvoreen"));
  EXPECT_EQ(args[3].toString(), QStringLiteral("Done"));
  EXPECT_EQ(args[4].toString(), QStringLiteral("body"));
  EXPECT_EQ(args[5].toStringList(),
            (QStringList{QStringLiteral("open"), QStringLiteral("Open"), QStringLiteral("folder"),
                         QStringLiteral("Open folder")}));
  PumpFor(50);  // the id of the reply is kept

  QDBusConnection serviceBus = bus_.Connect();
  const auto invoke = [&](uint id, const char* action) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kNoticesPath, kNotices, QStringLiteral("ActionInvoked"));
    signal << id << QString::fromUtf8(action);
    serviceBus.send(signal);
  };
  // An id that is not ours must raise neither signal, even for a known action.
  invoke(8, "open");  // another program's notice
  invoke(7, "folder");
  ASSERT_TRUE(PumpUntil([&] { return folder.size() == 1; }));
  EXPECT_EQ(open.size(), 0);
  // Both signals carry the file given to Done, so the answer can be matched to the finished file.
  EXPECT_EQ(folder[0][0].toString(), file_);
  invoke(7, "open");
  ASSERT_TRUE(PumpUntil([&] { return open.size() == 1; }));
  EXPECT_EQ(open[0][0].toString(), file_);

  notices.Failed(QStringLiteral("Failed"), QStringLiteral("why"));
  ASSERT_TRUE(PumpUntil([&] { return service.calls.size() == 2; }));
  EXPECT_EQ(service.calls[1].arguments()[4].toString(), QStringLiteral("why"));
  // A failure notice offers no actions.
  EXPECT_TRUE(service.calls[1].arguments()[5].toStringList().isEmpty());
}

TEST_F(OpenLocalTest, NoNotificationServiceIsNoFault) {
  DoneNotices notices(bus_.Connect(), nullptr);
  notices.Done(file_, QStringLiteral("Done"), QStringLiteral("body"), QStringLiteral("Open"),
               QStringLiteral("Open folder"));
  DoneNotices unconnected(QDBusConnection(QStringLiteral("halvoreen-no-such-bus")), nullptr);
  unconnected.Failed(QStringLiteral("Failed"), QStringLiteral("why"));
  // With no service and no bus, nothing fails and nothing is opened in its place.
  PumpFor(100);
  EXPECT_TRUE(urls_.opened.empty());
}

}  // namespace
}  // namespace halvoreen

#include "openlocal_test.moc"
