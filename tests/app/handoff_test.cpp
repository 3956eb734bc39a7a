// The running program's end of the hand-off channel, offscreen: texts from a process of the
// same user open the add-job dialog or the batch dialog in list mode; malformed, oversize and
// slow frames and a peer of another user are refused while the window keeps working; a second
// start hands its command line over; "&Browser Integration" writes and removes the manifests.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <cerrno>
#include <cstring>
#include <future>

#include "app/secondstart.h"
#include "dialogs/addfile.h"
#include "dialogs/addjobs.h"
#include "integration/channel/handoffsocket.h"
#include "integration/channel/hostmanifest.h"
#include "integration/handoffserver.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/process.h"
#include "tests/support/require_root.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Status = HandOffSendResult::Status;

template <typename D>
std::vector<D*> OpenDialogs() {
  std::vector<D*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) found.push_back(d);
  return found;
}

QString Field(QWidget* dialog, const char* name) {
  auto* edit = dialog->findChild<QLineEdit*>(QString::fromUtf8(name));
  return edit ? edit->text() : QStringLiteral("<no %1>").arg(QString::fromUtf8(name));
}

// A raw connection to the socket, for senders that do not keep to the frame.
class RawSender {
 public:
  explicit RawSender(const std::string& path)
      : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~RawSender() { close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::string& bytes) {
    (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // True once the other end has closed (and sent nothing back).
  bool ClosedWithoutAnswer() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    return recv(fd_, &c, 1, MSG_DONTWAIT) <= 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

class HandOffTest : public MainWindowTest {
 protected:
  HandOffTest() : runtime_("halvoreen-runtime") {}
  ~HandOffTest() override {
    // Dialogs go before the window and its engine; each takes its own pop-ups along.
    std::vector<QPointer<QWidget>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TFrmAddFile*>(w) || qobject_cast<TfrmAddJobs*>(w)) open.emplace_back(w);
    for (const QPointer<QWidget>& w : open) delete w.data();
  }
  void Start(std::chrono::milliseconds deadline = 5000ms) {
    Open();
    std::string error;
    ASSERT_TRUE(w().StartHandOffChannel(path_, error)) << error;
    w().handOffServer()->SetDeadline(deadline);
  }
  // Sends from another thread while this one serves the window, as a browser's host would.
  HandOffSendResult Send(HandOffKind kind, const std::string& payload) {
    auto sent = std::async(std::launch::async, [this, kind, payload] {
      return SendHandOff(path_, kind, payload, 10s);
    });
    EXPECT_TRUE(PumpUntil([&] { return sent.wait_for(0ms) == std::future_status::ready; }, 15000));
    return sent.get();
  }

  TempDir runtime_;
  std::string path_ = runtime_.file("halvoreen-test/Pellorin");
};

TEST_F(HandOffTest, SingleAddressOpensTheAddDialogWithItsTexts) {
  Start();
  w().hide();  // in the tray: the dialog shows by itself, the window stays hidden
  const HandOffSendResult sent = Send(
      HandOffKind::kText, "URLADDhttp://127.0.0.1:1/a.zip\vFile A\vhttp://127.0.0.1:1/page.html");
  ASSERT_EQ(sent.status, Status::kAnswered) << sent.error;
  EXPECT_EQ(sent.reply, HandOffReply::kOpened);
  const auto dialogs = OpenDialogs<TFrmAddFile>();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(Field(dialogs[0], "EdtUrl"), "http://127.0.0.1:1/a.zip");
  EXPECT_EQ(Field(dialogs[0], "edtnote"), "File A");
  EXPECT_EQ(Field(dialogs[0], "EdtReferer"), "http://127.0.0.1:1/page.html");
  EXPECT_FALSE(w().isVisible());
  EXPECT_FALSE(w().NoDialogOpen);
  EXPECT_TRUE(w().handOff.PendingUrl.empty());

  // While a dialog is open a single address is dropped, texts and all.
  const HandOffSendResult second = Send(HandOffKind::kText, "URLADDhttp://127.0.0.1:1/b.zip\v\v");
  EXPECT_EQ(second.reply, HandOffReply::kDropped);
  EXPECT_EQ(OpenDialogs<TFrmAddFile>().size(), 1u);
  EXPECT_EQ(Field(dialogs[0], "EdtUrl"), "http://127.0.0.1:1/a.zip");
  EXPECT_TRUE(w().handOff.PendingUrl.empty());
  EXPECT_TRUE(w().handOff.PendingReferer.empty());
}

TEST_F(HandOffTest, AddressListOpensTheBatchDialogInListModeEvenOverAnotherDialog) {
  Start();
  ASSERT_EQ(Send(HandOffKind::kText, "URLADDhttp://127.0.0.1:1/a.zip\v\v").reply,
            HandOffReply::kOpened);
  ASSERT_FALSE(w().NoDialogOpen);
  const HandOffSendResult sent =
      Send(HandOffKind::kText,
           std::string("http://127.0.0.1:1/page.html\vhttp://127.0.0.1:1/one.zip\vOne\v"
                       "mailto:x@y\vMail\vftp://127.0.0.1:1/two.iso\vTwo\v") +
               '\0' + "http://after.zero/\vignored\v");
  ASSERT_EQ(sent.status, Status::kAnswered) << sent.error;
  EXPECT_EQ(sent.reply, HandOffReply::kOpened);
  const auto batches = OpenDialogs<TfrmAddJobs>();
  ASSERT_EQ(batches.size(), 1u);
  TfrmAddJobs* batch = batches[0];
  EXPECT_TRUE(batch->listMode());
  EXPECT_EQ(batch->referer(), "http://127.0.0.1:1/page.html");
  std::vector<std::pair<std::string, std::string>> rows;
  for (const BatchRow& row : batch->list().rows())
    rows.emplace_back(row.texts[kBatchUrl], row.texts[kBatchComment]);
  EXPECT_EQ(rows,
            (std::vector<std::pair<std::string, std::string>>{
                {"http://127.0.0.1:1/one.zip", "One"}, {"ftp://127.0.0.1:1/two.iso", "Two"}}));
  EXPECT_FALSE(w().handOff.BatchListMode);
  EXPECT_TRUE(w().handOff.PendingBatchReferer.empty());
  EXPECT_TRUE(w().handOff.PendingBatchUrls.empty());

  // An empty message is a list without addresses.
  batch->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(Send(HandOffKind::kText, "").reply, HandOffReply::kOpened);
  ASSERT_EQ(OpenDialogs<TfrmAddJobs>().size(), 1u);
  EXPECT_TRUE(OpenDialogs<TfrmAddJobs>()[0]->listMode());
  EXPECT_EQ(OpenDialogs<TfrmAddJobs>()[0]->list().RowCount(), 0);
}

TEST_F(HandOffTest, BadFramesAreRefusedWithoutBlockingTheWindow) {
  Start(400ms);
  QSignalSpy refused(w().handOffServer(), &HandOffServer::Refused);
  // A slow sender starts a frame and stalls.
  RawSender slow(path_);
  ASSERT_TRUE(slow.connected());
  slow.Send(EncodeHandOffFrame(HandOffKind::kText, "URLADDhttp://127.0.0.1:1/slow.zip\v\v")
                .substr(0, 12));
  // Meanwhile others are refused at once and a good message is served.
  RawSender garbage(path_);
  garbage.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  RawSender oversize(path_);
  oversize.Send(std::string("HVOT\x00\x80\x00\x01", 8));  // 8 MiB + 1
  RawSender trailing(path_);
  trailing.Send(EncodeHandOffFrame(HandOffKind::kText, "URLADDhttp://127.0.0.1:1/t.zip\v\v") + "x");
  {
    // Leaves before its frame is complete.
    RawSender truncated(path_);
    truncated.Send(
        EncodeHandOffFrame(HandOffKind::kText, "http://p/\vhttp://127.0.0.1:1/cut.zip\v\v")
            .substr(0, 20));
  }
  EXPECT_TRUE(PumpUntil(
      [&] { return garbage.ClosedWithoutAnswer() && oversize.ClosedWithoutAnswer(); }, 5000));
  EXPECT_TRUE(trailing.ClosedWithoutAnswer() ||
              PumpUntil([&] { return trailing.ClosedWithoutAnswer(); }, 5000));
  EXPECT_TRUE(OpenDialogs<TFrmAddFile>().empty());
  EXPECT_TRUE(OpenDialogs<TfrmAddJobs>().empty());
  EXPECT_FALSE(slow.ClosedWithoutAnswer());

  const HandOffSendResult good = Send(HandOffKind::kText, "URLADDhttp://127.0.0.1:1/good.zip\v\v");
  EXPECT_EQ(good.reply, HandOffReply::kOpened);
  ASSERT_EQ(OpenDialogs<TFrmAddFile>().size(), 1u);
  EXPECT_EQ(Field(OpenDialogs<TFrmAddFile>()[0], "EdtUrl"), "http://127.0.0.1:1/good.zip");

  // The slow one is cut off at its deadline; its rest, sent later, changes nothing.
  EXPECT_TRUE(PumpUntil([&] { return slow.ClosedWithoutAnswer(); }, 5000));
  slow.Send(
      EncodeHandOffFrame(HandOffKind::kText, "URLADDhttp://127.0.0.1:1/slow.zip\v\v").substr(12));
  PumpFor(100);
  EXPECT_EQ(OpenDialogs<TFrmAddFile>().size(), 1u);
  EXPECT_TRUE(OpenDialogs<TfrmAddJobs>().empty());
  EXPECT_GE(refused.count(), 5);
}

TEST_F(HandOffTest, APeerOfAnotherUserIsRefused) {
  REQUIRE_ROOT("run the sender as another user");
  Start();
  QSignalSpy refused(w().handOffServer(), &HandOffServer::Refused);
  // The folder keeps every other user out; opened here so that only the peer check stands.
  chmod(runtime_.path().c_str(), 0755);
  chmod(runtime_.file("halvoreen-test").c_str(), 0755);
  chmod(path_.c_str(), 0777);
  const Account other = UnprivilegedAccount();
  const std::string frame =
      EncodeHandOffFrame(HandOffKind::kText, "URLADDhttp://127.0.0.1:1/evil.zip\v\v");
  std::string hex;
  for (unsigned char c : frame)
    hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  const std::string script =
      "import socket,sys\n"
      "s=socket.socket(socket.AF_UNIX)\n"
      "s.settimeout(10)\n"
      "s.connect(sys.argv[1])\n"
      "try:\n"
      "  s.sendall(bytes.fromhex(sys.argv[2]))\n"
      "  r=s.recv(1)\n"
      "except OSError:\n"
      "  r=b''\n"
      "print('answer', r)\n";
  Process sender(
      {"setpriv", "--reuid=" + std::to_string(other.uid), "--regid=" + std::to_string(other.gid),
       "--clear-groups", "/usr/bin/python3", "-c", script, path_, hex},
      runtime_.file("sender.log"));
  ASSERT_TRUE(PumpUntil([&] { return !sender.Running(); }, 15000));
  EXPECT_NE(sender.log().find("answer b''"), std::string::npos) << sender.log();
  EXPECT_TRUE(OpenDialogs<TFrmAddFile>().empty());
  ASSERT_GE(refused.count(), 1);
  EXPECT_EQ(refused.first().first().toString(), "a process of another user");
}

TEST_F(HandOffTest, ASecondStartHandsOverItsAddressOrRaisesTheWindow) {
  Start();
  auto second = std::async(std::launch::async, [this] {
    return HandToRunningCopy({"addurl", "http://127.0.0.1:1/c.zip\vFile C\vhttp://127.0.0.1:1/"},
                             path_);
  });
  ASSERT_TRUE(PumpUntil([&] { return second.wait_for(0ms) == std::future_status::ready; }, 15000));
  EXPECT_EQ(second.get(), 0);
  ASSERT_EQ(OpenDialogs<TFrmAddFile>().size(), 1u);
  TFrmAddFile* dialog = OpenDialogs<TFrmAddFile>()[0];
  EXPECT_EQ(Field(dialog, "EdtUrl"), "http://127.0.0.1:1/c.zip");
  EXPECT_EQ(Field(dialog, "edtnote"), "File C");
  EXPECT_EQ(Field(dialog, "EdtReferer"), "http://127.0.0.1:1/");
  dialog->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  w().hide();
  auto plain = std::async(std::launch::async, [this] { return HandToRunningCopy({}, path_); });
  ASSERT_TRUE(PumpUntil([&] { return plain.wait_for(0ms) == std::future_status::ready; }, 15000));
  EXPECT_EQ(plain.get(), 0);
  EXPECT_TRUE(w().isVisible());
  EXPECT_TRUE(OpenDialogs<TFrmAddFile>().empty());
  // Nobody listening: the second start says so instead of losing the address silently.
  EXPECT_EQ(HandToRunningCopy({"addurl", "http://h/x"}, runtime_.file("none/Pellorin"), 300ms), 1);
}

TEST_F(HandOffTest, BrowserIntegrationWritesAndRemovesTheManifests) {
  TempDir home("halvoreen-home");
  Open();
  w().browserHome = home.path();
  w().nativeHostPath = "/usr/bin/halvoreen-nm-host";
  w().RefreshCaptions();
  QAction* entry = w().action(QStringLiteral("MmenuBrowserIntegration"));
  EXPECT_TRUE(entry->isCheckable());
  EXPECT_FALSE(entry->isChecked());
  entry->trigger();
  EXPECT_TRUE(entry->isChecked());
  for (const std::string& path : HostManifestPaths(home.path()))
    EXPECT_NE(ReadText(path).find("\"path\": \"/usr/bin/halvoreen-nm-host\""), std::string::npos)
        << path;
  entry->trigger();
  EXPECT_FALSE(entry->isChecked());
  for (const std::string& path : HostManifestPaths(home.path()))
    EXPECT_TRUE(ReadText(path).empty()) << path;

  // The mark follows the first manifest alone, read again with the captions (a language change).
  WriteHostManifests(home.path(), "/x");
  std::filesystem::remove(HostManifestPaths(home.path())[1]);
  w().ChooseLanguage(3);
  EXPECT_TRUE(entry->isChecked());
  std::filesystem::remove(HostManifestPaths(home.path())[0]);
  w().ChooseLanguage(2);
  EXPECT_FALSE(entry->isChecked());
  // A home that cannot be written to leaves the mark off.
  const std::string blocked = home.file("blocked");
  WriteText(blocked, "a file where the folders would go");
  w().browserHome = blocked;
  entry->trigger();
  EXPECT_FALSE(entry->isChecked());
  // ... and says which manifests and why.
  const auto boxes = w().findChildren<QMessageBox*>(QStringLiteral("BrowserIntegrationMessage"));
  ASSERT_EQ(boxes.size(), 1);
  for (const std::string& path : HostManifestPaths(blocked))
    EXPECT_TRUE(boxes[0]->text().contains(QString::fromStdString(path))) << path;
  EXPECT_TRUE(boxes[0]->text().contains(QString::fromUtf8(std::strerror(ENOTDIR))))
      << boxes[0]->text().toStdString();
  boxes[0]->close();
}

}  // namespace
}  // namespace halvoreen
