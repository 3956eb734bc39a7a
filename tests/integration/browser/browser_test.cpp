// End to end in a real browser: headless Chromium with the extension loaded from
// integration/extension, a page served by nginx on 127.0.0.1, both context-menu actions run
// through the extension's own handler, the browser starting halvoreen-nm-host from the
// manifest that "&Browser Integration" wrote, and the running program (this process,
// offscreen) receiving exactly the expected texts and opening its dialogs with the page's links.
//
// A handler called through the DevTools protocol carries no user click, so the browser grants
// no temporary page access (activeTab) for it; the test's copy of the extension therefore also
// holds host access to 127.0.0.1. Everything else is the extension as shipped.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>

#include "dialogs/addfile.h"
#include "dialogs/addjobs.h"
#include "integration/channel/handoffsocket.h"
#include "integration/handoffserver.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/nginx_peer.h"
#include "tests/support/process.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kChromium[] = "/usr/bin/chromium";

const char kPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Release files</title></head>
<body>
<h1>Release files</h1>
<ul>
<li><a id="source" href="/files/halvoreen-0.30.tar.gz">Source   archive</a></li>
<li><a href="/files/halvoreen_0.30_amd64.deb">Debian package</a></li>
<li><a href="ftp://127.0.0.1:2121/pub/manual.pdf">Manual (FTP)</a></li>
<li><a href="mailto:team@halvoreen.invalid">Write to us</a></li>
<li><a href="/files/SHA256SUMS"><img src="/img/sums.png" alt="Checksums"></a></li>
</ul>
<p><img id="photo" src="/img/screenshot.png" alt="A screenshot"></p>
<p id="more">Older: <a href="/files/halvoreen-0.29.tar.gz">0.29</a> and <a href="/files/halvoreen-0.28.tar.gz">0.28</a></p>
</body></html>
)";

template <typename D>
std::vector<D*> OpenDialogs() {
  std::vector<D*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) found.push_back(d);
  return found;
}

class BrowserTest : public MainWindowTest {
 protected:
  BrowserTest() : work_("halvoreen-browser") {
    home_ = work_.file("home");
    runtime_ = work_.file("runtime");
    fs::create_directories(home_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    // Chromium, the host it starts and this process find the manifests and the socket here.
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
  }
  ~BrowserTest() override {
    // Dialogs go before the window and its engine; each takes its own pop-ups along.
    std::vector<QPointer<QWidget>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TFrmAddFile*>(w) || qobject_cast<TfrmAddJobs*>(w)) open.emplace_back(w);
    for (const QPointer<QWidget>& w : open) delete w.data();
  }

  // The extension as shipped, plus host access to the test's server (see above).
  std::string ExtensionCopy() {
    const std::string copy = work_.file("extension");
    fs::copy(std::string(HALVOREEN_SOURCE_DIR) + "/integration/extension", copy,
             fs::copy_options::recursive);
    QJsonObject manifest =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(copy + "/manifest.json")))
            .object();
    manifest.insert(QStringLiteral("host_permissions"),
                    QJsonArray{QStringLiteral("http://127.0.0.1/*")});
    WriteText(copy + "/manifest.json", QJsonDocument(manifest).toJson().toStdString());
    return copy;
  }

  TempDir work_;
  std::string home_;
  std::string runtime_;
};

TEST_F(BrowserTest, BothEntriesReachTheRunningProgram) {
  ASSERT_TRUE(fs::exists(kChromium)) << "Chromium is installed by scripts/test.sh";
  fs::create_directories(work_.file("www/files"));
  WriteText(work_.file("www/page.html"), kPage);
  NginxPeer nginx({work_.file("www")});
  const std::string page = nginx.url("/page.html");
  const std::string origin = "http://127.0.0.1:" + std::to_string(nginx.port());

  Open();
  // The program's channel, recording what arrives before the window handles it.
  std::vector<std::string> received;
  HandOffServer server([&](HandOffKind kind, const std::string& payload) {
    received.push_back(payload);
    return w().HandOffReceived(kind, payload);
  });
  std::string error;
  ASSERT_TRUE(server.Listen(HandOffSocketPath(), error)) << error;
  // "&Browser Integration" writes the manifest Chromium reads from its profile.
  w().browserHome = home_;
  w().nativeHostPath = std::string(HALVOREEN_BINARY_DIR) + "/halvoreen-nm-host";
  w().action(QStringLiteral("MmenuBrowserIntegration"))->trigger();
  ASSERT_TRUE(fs::exists(home_ + "/.config/chromium/NativeMessagingHosts/halvoreen.json"));

  // The handler as the context menu calls it, in the extension's service worker.
  auto click = [&page](const std::string& info) {
    return "(async () => { const [tab] = await chrome.tabs.query({url: 'http://127.0.0.1/*'});"
           " const info = " +
           info + "; info.pageUrl = '" + page +
           "'; info.frameId = 0;"
           " return onMenuClicked(info, tab); })()";
  };
  const QJsonArray steps{
      QJsonArray{"worker",
                 QString::fromStdString(click("{menuItemId: 'halvoreen-link', linkUrl: '" + origin +
                                              "/files/halvoreen-0.30.tar.gz'}"))},
      QJsonArray{"worker", QString::fromStdString(click(
                               "{menuItemId: 'halvoreen-link', mediaType: 'image', srcUrl: '" +
                               origin + "/img/screenshot.png'}"))},
      QJsonArray{"worker", QString::fromStdString(click("{menuItemId: 'halvoreen-all'}"))},
      QJsonArray{"page",
                 "(() => { const r = document.createRange(); "
                 "r.selectNodeContents(document.getElementById('more'));"
                 " getSelection().removeAllRanges(); getSelection().addRange(r); return "
                 "getSelection().toString(); })()"},
      QJsonArray{"worker", QString::fromStdString(
                               click("{menuItemId: 'halvoreen-all', selectionText: 'Older'}"))},
  };
  Process driver(
      {"python3",
       std::string(HALVOREEN_SOURCE_DIR) + "/tests/integration/browser/chromium_driver.py",
       "--chromium", kChromium, "--user-data-dir", home_ + "/.config/chromium", "--extension",
       ExtensionCopy(), "--page", page, "--log", work_.file("chromium.log"), "--out",
       work_.file("out.json"), QJsonDocument(steps).toJson(QJsonDocument::Compact).toStdString()},
      work_.file("driver.log"));
  // The program serves the host's connections while the browser works.
  ASSERT_TRUE(PumpUntil([&] { return !driver.Running(); }, 150000)) << driver.log();
  const QJsonObject out =
      QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(work_.file("out.json")))).object();
  ASSERT_TRUE(out.value("ok").toBool()) << ReadText(work_.file("out.json")) << driver.log()
                                        << ReadText(work_.file("chromium.log")).substr(0, 4000);
  EXPECT_EQ(out.value("extension").toString(), "flbbnjmhefcbkgkiphndaoblgdmjpipm");
  const QJsonArray results = out.value("steps").toArray();
  ASSERT_EQ(results.size(), 5);
  auto result = [&](int i) {
    return results[i].toObject().value("result").toString().toStdString();
  };
  EXPECT_EQ(result(0), "opened") << ReadText(work_.file("out.json"));
  EXPECT_EQ(result(1), "dropped");  // the add dialog was still open
  EXPECT_EQ(result(2), "opened");
  EXPECT_EQ(results[3].toString(), "Older: 0.29 and 0.28");
  EXPECT_EQ(result(4), "opened");

  const std::string vt = "\v";
  const std::vector<std::string> expected{
      "URLADD" + origin + "/files/halvoreen-0.30.tar.gz" + vt + "Source archive" + vt + page,
      "URLADD" + origin + "/img/screenshot.png" + vt + "A screenshot" + vt + page,
      page + vt + origin + "/files/halvoreen-0.30.tar.gz" + vt + "Source archive" + vt + origin +
          "/files/halvoreen_0.30_amd64.deb" + vt + "Debian package" + vt +
          "ftp://127.0.0.1:2121/pub/manual.pdf" + vt + "Manual (FTP)" + vt +
          "mailto:team@halvoreen.invalid" + vt + "Write to us" + vt + origin + "/files/SHA256SUMS" +
          vt + "Checksums" + vt + origin + "/files/halvoreen-0.29.tar.gz" + vt + "0.29" + vt +
          origin + "/files/halvoreen-0.28.tar.gz" + vt + "0.28" + vt,
      page + vt + origin + "/files/halvoreen-0.29.tar.gz" + vt + "0.29" + vt + origin +
          "/files/halvoreen-0.28.tar.gz" + vt + "0.28" + vt,
  };
  EXPECT_EQ(received, expected);

  // The add dialog holds the clicked link; the window itself was not brought up for it.
  const auto adds = OpenDialogs<TFrmAddFile>();
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0]->findChild<QLineEdit*>("EdtUrl")->text().toStdString(),
            origin + "/files/halvoreen-0.30.tar.gz");
  EXPECT_EQ(adds[0]->findChild<QLineEdit*>("edtnote")->text(), "Source archive");
  EXPECT_EQ(adds[0]->findChild<QLineEdit*>("EdtReferer")->text().toStdString(), page);
  // Two batch dialogs in list mode: the page's links (the mail link left out), then the
  // selection's.
  const auto batches = OpenDialogs<TfrmAddJobs>();
  ASSERT_EQ(batches.size(), 2u);
  std::vector<std::vector<std::string>> lists;
  for (TfrmAddJobs* batch : batches) {
    EXPECT_TRUE(batch->listMode());
    EXPECT_EQ(batch->referer(), page);
    std::vector<std::string> urls;
    for (const BatchRow& row : batch->list().rows())
      urls.push_back(row.texts[kBatchUrl] + " | " + row.texts[kBatchComment]);
    lists.push_back(urls);
  }
  std::sort(lists.begin(), lists.end(),
            [](const auto& a, const auto& b) { return a.size() > b.size(); });
  EXPECT_EQ(lists[0],
            (std::vector<std::string>{origin + "/files/halvoreen-0.30.tar.gz | Source archive",
                                      origin + "/files/halvoreen_0.30_amd64.deb | Debian package",
                                      "ftp://127.0.0.1:2121/pub/manual.pdf | Manual (FTP)",
                                      origin + "/files/SHA256SUMS | Checksums",
                                      origin + "/files/halvoreen-0.29.tar.gz | 0.29",
                                      origin + "/files/halvoreen-0.28.tar.gz | 0.28"}));
  EXPECT_EQ(lists[1], (std::vector<std::string>{origin + "/files/halvoreen-0.29.tar.gz | 0.29",
                                                origin + "/files/halvoreen-0.28.tar.gz | 0.28"}));

  // For a look at the filled dialog as a user sees it (run under Xvfb with this set).
  if (const char* shot = std::getenv("HALVOREEN_BROWSER_SCREENSHOT")) {
    for (TfrmAddJobs* batch : batches)
      if (batch->list().RowCount() == 6) {
        batch->raise();
        batch->activateWindow();
      }
    PumpFor(1000);
    RunCommand({"import", "-window", "root", shot}, work_.file("import.log"));
  }
}

}  // namespace
}  // namespace halvoreen
