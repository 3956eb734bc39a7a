// The proxy import dialog: a local file line by line with its gauge, the file errors, and the web
// list fetched from local servers while the window keeps answering.
#include "options/ImportProxy.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "tests/options/options_fixture.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;

// Builds the import dialog on the same private settings file and a temporary folder, and the base
// fixture records its message boxes.
class ImportProxyTest : public OptionsTest {
 protected:
  // The import dialog is deleted here, before the base destructor runs, so it goes while the
  // sandbox holding its files still exists; if the dialog is already gone, the QPointer is null
  // and the delete does nothing.
  ~ImportProxyTest() override { delete import_.data(); }

  TFrmImportProxy& OpenImport() {
    // The temporary folder has to exist before the dialog receives it, and several tests check
    // that it is empty afterwards.
    std::filesystem::create_directories(temp_);
    import_ = new TFrmImportProxy(Ini(), temp_);
    Hook(import_->messages);
    import_->show();
    Activate(import_);
    return *import_;
  }
  template <typename W>
  W* In(const char* name) {
    W* w = import_->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QProgressBar* Gauge() { return In<QProgressBar>("PbarImportProxy"); }
  // True only when all three buttons are enabled; an import turns them off while it runs.
  bool ButtonsEnabled() {
    return In<QWidget>("BtnImportProxy")->isEnabled() && In<QWidget>("btncancel")->isEnabled() &&
           In<QWidget>("BtnProxy")->isEnabled();
  }
  std::vector<std::pair<std::string, std::string>> List() {
    std::vector<std::pair<std::string, std::string>> out;
    // Entries come back in file order, so the comparisons also check where new keys were added.
    for (const auto& e : ReadSettingSection(Ini(), "ProxyList")) out.emplace_back(e.key, e.value);
    return out;
  }
  // Waits until the web import has ended.
  bool WaitIdle(int ms = 20000) {
    return PumpUntil([this] { return !import_->Busy(); }, ms);
  }

  std::string temp_ = sandbox_.path("tmp");
  QPointer<TFrmImportProxy> import_;
};

// Each non-blank line becomes an entry. Its key is the zero-based line number plus the line as
// typed, and its value is the line in upper case with empty credentials and both flags added. The
// blank third line uses up number 2.
TEST_F(ImportProxyTest, AFileBecomesNumberedEntriesWithTheGaugeFull) {
  const std::string file = sandbox_.path("list.txt");
  WriteFile(file,
            "192.168.117.16:80@HTTP\r\n192.168.117.26:1080@SOCKS4\r\n\r\n"
            "192.168.117.36:1080@SOCKS5\r\nproxy.example:8080@http\r\n");
  WriteFile(Ini(), "[ProxyList]\r\nOffice=10.0.0.5:8080@HTTP(^)[11]\r\n");
  OpenImport();
  EXPECT_EQ(import_->windowTitle(), "Import Proxy");
  EXPECT_FALSE(Gauge()->isTextVisible());
  EXPECT_EQ(In<QPushButton>("BtnProxy")->toolTip(), "HTTP Proxy: Direct Connection");
  In<QLineEdit>("edtdir")->setText(QString::fromStdString(file));
  // The buttons are off while the lines are stored.
  bool offMeanwhile = false;
  // A zero-interval timer fires whenever the import lets events run and records whether the
  // buttons were off at any such moment.
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] { offMeanwhile |= !ButtonsEnabled(); });
  probe.start(0);
  In<QPushButton>("BtnImportProxy")->click();
  probe.stop();
  EXPECT_TRUE(offMeanwhile);
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_TRUE(Gauge()->isTextVisible());
  // The gauge counts all five lines, the blank one included, and ends full.
  EXPECT_EQ(Gauge()->maximum(), 5);
  EXPECT_EQ(Gauge()->value(), 5);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Office", "10.0.0.5:8080@HTTP(^)[11]"},
      {"0. 192.168.117.16:80@HTTP", "192.168.117.16:80@HTTP(^)[11]"},
      {"1. 192.168.117.26:1080@SOCKS4", "192.168.117.26:1080@SOCKS4(^)[11]"},
      {"3. 192.168.117.36:1080@SOCKS5", "192.168.117.36:1080@SOCKS5(^)[11]"},
      {"4. proxy.example:8080@http", "PROXY.EXAMPLE:8080@HTTP(^)[11]"}};
  EXPECT_EQ(List(), expected);
  // Again: nothing new.
  In<QPushButton>("BtnImportProxy")->click();
  EXPECT_EQ(List(), expected);
  EXPECT_TRUE(warned_.empty());
  EXPECT_TRUE(told_.empty());
}

// Every unreadable choice except an empty path must warn, and this happens before the settings
// file is even created.
TEST_F(ImportProxyTest, FilesThatCannotBeReadStopBeforeAnythingIsWritten) {
  OpenImport();
  std::filesystem::create_directories(sandbox_.path("folder"));
  struct Case {
    std::string typed;
    bool message;
  } cases[] = {
      {"", false},
      {sandbox_.path("missing.txt"), true},
      {sandbox_.path("folder"), true},
      // The mask stands for the web list's file, and there is none now.
      {"********", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    warned_.clear();
    In<QLineEdit>("edtdir")->setText(QString::fromStdString(c.typed));
    In<QPushButton>("BtnImportProxy")->click();
    EXPECT_EQ(warned_.size(), c.message ? 1u : 0u);
    // For a real path the warning must name it; the empty and masked cases are not checked for
    // text.
    if (c.message && !c.typed.empty() && c.typed != "********") {
      EXPECT_TRUE(warned_[0].text.contains(QString::fromStdString(c.typed)));
    }
    EXPECT_FALSE(std::filesystem::exists(Ini()));
    EXPECT_TRUE(ButtonsEnabled());
  }
}

// With no ProxyListUrl in the file, the web button only tells the user which key is missing, and
// no fetch starts.
TEST_F(ImportProxyTest, WithoutAnAddressTheWebButtonSaysSo) {
  OpenImport();
  In<QPushButton>("BtnProxy")->click();
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_TRUE(told_[0].text.contains("ProxyListUrl"));
  EXPECT_FALSE(import_->Busy());
  EXPECT_TRUE(List().empty());
}

// Lines without a type get one here from their port: 21 became FTP and 3128 became HTTP. The blank
// second line again uses up number 1.
TEST_F(ImportProxyTest, TheWebListFromNginxIsImportedAndItsFileRemoved) {
  TempDir www;
  WriteText(www.file("proxy.txt"), "10.1.1.1:21\n\n10.1.1.2:3128\n");
  NginxPeer nginx(NginxOptions{www.path()});
  WriteFile(Ini(), "[BaseOption]\r\nProxyListUrl=" + nginx.url("/proxy.txt") + "\r\n");
  OpenImport();
  In<QPushButton>("BtnProxy")->click();
  ASSERT_TRUE(WaitIdle());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"0. 10.1.1.1:21", "10.1.1.1:21@FTP(^)[11]"},
      {"2. 10.1.1.2:3128", "10.1.1.2:3128@HTTP(^)[11]"}};
  EXPECT_EQ(List(), expected);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].caption, "OK");
  EXPECT_EQ(told_[0].text, "OK");
  EXPECT_TRUE(warned_.empty());
  // After a successful web import the path box is cleared and the downloaded file is gone from the
  // temporary folder.
  EXPECT_EQ(In<QLineEdit>("edtdir")->text(), "");
  EXPECT_TRUE(std::filesystem::is_empty(temp_));
  EXPECT_TRUE(ButtonsEnabled());
}

// A 404 reply warns with the text "Error" and an empty 200 reply says nothing; neither changes the
// settings file or leaves a file behind.
TEST_F(ImportProxyTest, AMissingListSaysErrorAndAnEmptyOneNothing) {
  ScriptedHttpServer server;
  WriteFile(Ini(), "[BaseOption]\r\nProxyListUrl=" + server.url("/list") + "\r\n");
  const std::string before = ReadFile(Ini());
  OpenImport();
  server.SetHandler(Always(Reply::Status(404, "no list")));
  In<QPushButton>("BtnProxy")->click();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(warned_.size(), 1u);
  EXPECT_EQ(warned_[0].caption, "Error");
  EXPECT_EQ(warned_[0].text, "Error");
  server.SetHandler(Always(Reply::Status(200)));
  In<QPushButton>("BtnProxy")->click();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(warned_.size(), 1u);
  EXPECT_TRUE(told_.empty());
  EXPECT_EQ(ReadFile(Ini()), before);
  EXPECT_TRUE(std::filesystem::is_empty(temp_));
}

TEST_F(ImportProxyTest, TheWindowAnswersDuringASlowFetchAndCannotBeClosed) {
  ScriptedHttpServer server;
  Reply slow = Reply::Status(200, "10.1.1.1:3128\n");
  slow.delay = std::chrono::milliseconds(1500);
  server.SetHandler(Always(slow));
  WriteFile(Ini(), "[BaseOption]\r\nProxyListUrl=" + server.url("/list") + "\r\n");
  OpenImport();
  In<QPushButton>("BtnProxy")->click();
  EXPECT_TRUE(import_->Busy());
  EXPECT_FALSE(In<QWidget>("btncancel")->isEnabled());
  EXPECT_FALSE(In<QWidget>("BtnImportProxy")->isEnabled());
  // Timers keep running while the list is on its way.
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(50);
  PumpFor(600);
  // A 50 ms timer would tick about 12 times in 600 ms, so at least 5 ticks shows the event loop
  // kept running while the 1.5 s reply was pending.
  EXPECT_GE(ticks, 5);
  EXPECT_TRUE(import_->Busy());
  // Neither Escape nor the window's close ends it halfway.
  import_->reject();
  import_->close();
  EXPECT_TRUE(import_->isVisible());
  // Only after the fetch ends does Cancel become enabled and close the window.
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(List().size(), 1u);
  EXPECT_TRUE(In<QWidget>("btncancel")->isEnabled());
  In<QPushButton>("btncancel")->click();
  EXPECT_FALSE(import_->isVisible());
}

// Deleting the dialog in the middle of a fetch must return well before the server's 60 s delay and
// must leave no partial download in the temporary folder.
TEST_F(ImportProxyTest, ClosingTheProgramDuringAFetchStopsIt) {
  ScriptedHttpServer server;
  Reply never = Reply::Status(200, "x");
  never.delay = std::chrono::milliseconds(60000);
  server.SetHandler(Always(never));
  WriteFile(Ini(), "[BaseOption]\r\nProxyListUrl=" + server.url("/list") + "\r\n");
  OpenImport();
  In<QPushButton>("BtnProxy")->click();
  // Waiting for the request makes sure the fetch is really under way when the dialog is deleted.
  ASSERT_TRUE(server.WaitForRequests(1));
  QElapsedTimer t;
  t.start();
  delete import_.data();
  EXPECT_LT(t.elapsed(), 10000);
  EXPECT_TRUE(std::filesystem::is_empty(temp_));
}

}  // namespace
}  // namespace halvoreen
