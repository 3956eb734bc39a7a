/*
 * Tests the Add Job dialog by opening it through OpenAddJobDialog, as the main window's "&Add..."
 * command does, then checking its widgets, the job record OK writes to the store, and the engine
 * row the job gets. A parameterised suite checks how leaving the URL box splits an address into
 * the six Authorization fields. The other tests cover filling from settings, hand-off texts and
 * the clipboard, the one-dialog-at-a-time guard, inputs that keep the dialog open with a message,
 * links, the proxy column buttons, the shared up-down controls, the folder chooser and free file
 * names. The fixture's main_, noDialogOpen_ and messages_ are shared with the dialog, and added_
 * records each job the dialog reports. Most tests call TypeUrlAndLeave before reading the parsed
 * fields or clicking OK, because the fields follow the address only when the URL box is left.
 */
#include "dialogs/addfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "dialogs/OpenDir.h"
#include "dialogs/updown.h"
#include "store/jobstate.h"
#include "tests/dialogs/jobdialog_fixture.h"

namespace halvoreen {
namespace {

using namespace test;
// fromLatin1 over data() and size() turns each byte of the fixture's constants into one character,
// so they can be compared with the text of the QLineEdit fields.
const QString kAnon = QString::fromLatin1(kAnonymousUser.data(), kAnonymousUser.size());
const QString kPass = QString::fromLatin1(kPlaceholderPassword.data(), kPlaceholderPassword.size());

// Adds to the dialog fixture a way to open the Add Job dialog and to record which job it added.
class AddFileTest : public JobDialogTest {
 protected:
  // The "&Add..." command as the main window runs it.
  TFrmAddFile* Open(HandOffTexts pending = {}) {
    // The dialog gets the main window, the engine, the hand-off texts and the address of the
    // fixture's "no dialog open" flag; the lambda is the dialog's report of each added job, its
    // store key and its row.
    TFrmAddFile* d = OpenAddJobDialog(
        &main_, engine(), pending, &noDialogOpen_,
        [this](const std::string& key, int row) { added_.emplace_back(key, row); });
    // A null result means the dialog was refused because another one is open, so there is nothing
    // to activate.
    if (d) Activate(d);
    return d;
  }
  // Only the job added by the dialog (others may exist).
  std::string AddedKey() { return added_.empty() ? std::string() : added_.back().first; }
  // Every (key, row) report in arrival order. AddedKey returns an empty string when nothing was
  // added, which the tests' ASSERT_FALSE(key.empty()) turns into a clear failure.
  std::vector<std::pair<std::string, int>> added_;
};

// What the six Authorization fields and the URL box show after the URL box is left.
struct AuthCase {
  // Case label, printed by PrintTo in place of the parameter's bytes.
  const char* name;
  std::vector<QString> typed;  // addresses typed in turn, the box left after each
  // Expected text of both EdtUrl and EdtMUrl0, since mirror slot 0 shows the main address.
  QString urlBox;
  // Expected ParseStatus text: "CanAdd" or "Bad target URL".
  QString status;
  QString user, password, server, port, path, file;
};

// Googletest calls this to name a failing parameter, so a failure reads as e.g. "RememberedPort".
void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }

// Each instantiated case runs the test body below on a fresh fixture.
class AuthorizationFields : public AddFileTest, public ::testing::WithParamInterface<AuthCase> {};

// Every address is typed and left in turn, so the fields show the last parse together with
// anything a parse keeps from the one before it.
TEST_P(AuthorizationFields, FollowTheAddressWhenTheUrlBoxIsLeft) {
  const AuthCase& c = GetParam();
  // The hand-off address only gets the dialog open; the typed addresses replace it.
  TFrmAddFile* d = Open({"http://placeholder/x", "", ""});
  for (const QString& address : c.typed) TypeUrlAndLeave(d, address);
  EXPECT_EQ(Text(d, "EdtUrl"), c.urlBox);
  EXPECT_EQ(Text(d, "EdtMUrl0"), c.urlBox);
  EXPECT_EQ(d->ParseStatus(), c.status);
  EXPECT_EQ(Text(d, "edtusername"), c.user);
  EXPECT_EQ(Text(d, "edtpassword"), c.password);
  EXPECT_EQ(Text(d, "edtserver"), c.server);
  EXPECT_EQ(Text(d, "edtport"), c.port);
  EXPECT_EQ(Text(d, "edtserverpath"), c.path);
  EXPECT_EQ(Text(d, "edtserverfilename"), c.file);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AuthorizationFields,
                         ::testing::Values(AuthCase{"HttpWithoutUser",
                                                    {"http://h/pub/file.zip"},
                                                    "http://h/pub/file.zip",
                                                    "CanAdd",
                                                    kAnon,
                                                    kPass,
                                                    "h",
                                                    "80",
                                                    "/pub/",
                                                    "file.zip"},
                                           AuthCase{"FtpUserPasswordWithColonsAndPort",
                                                    {"ftp://user:pa:ss@h:2121/dir/a.bin"},
                                                    "ftp://user:pa:ss@h:2121/dir/a.bin",
                                                    "CanAdd",
                                                    "user",
                                                    "pa:ss",
                                                    "h",
                                                    "2121",
                                                    "/dir/",
                                                    "a.bin"},
                                           AuthCase{"TrailingSlashDropped",
                                                    {"  http://h/dir/  "},
                                                    "http://h/dir",
                                                    "CanAdd",
                                                    kAnon,
                                                    kPass,
                                                    "h",
                                                    "80",
                                                    "/",
                                                    "dir"},
                                           AuthCase{"NothingAfterTheHost",
                                                    {"http://h"},
                                                    "http://h",
                                                    "Bad target URL",
                                                    kAnon,
                                                    kPass,
                                                    "",
                                                    "80",
                                                    "",
                                                    ""},
                                           AuthCase{"OnlyASlashAfterTheHost",
                                                    {"http://h/"},
                                                    "http://h",
                                                    "Bad target URL",
                                                    kAnon,
                                                    kPass,
                                                    "",
                                                    "80",
                                                    "",
                                                    ""},
                                           AuthCase{"CapitalHttpRefused",
                                                    {"HTTP://h/a.zip"},
                                                    "HTTP://h/a.zip",
                                                    "Bad target URL",
                                                    kAnon,
                                                    kPass,
                                                    "h",
                                                    "",
                                                    "/",
                                                    "a.zip"},
                                           AuthCase{"CapitalFtpAccepted",
                                                    {"FTP://h/a.zip"},
                                                    "FTP://h/a.zip",
                                                    "CanAdd",
                                                    kAnon,
                                                    kPass,
                                                    "h",
                                                    "21",
                                                    "/",
                                                    "a.zip"},
                                           AuthCase{"SevenCharacterPortStaysInTheServer",
                                                    {"http://h:1234567/a.zip"},
                                                    "http://h:1234567/a.zip",
                                                    "CanAdd",
                                                    kAnon,
                                                    kPass,
                                                    "h:1234567",
                                                    "80",
                                                    "/",
                                                    "a.zip"},
                                           AuthCase{"SixCharacterPortTaken",
                                                    {"http://h:123456/a.zip"},
                                                    "http://h:123456/a.zip",
                                                    "CanAdd",
                                                    kAnon,
                                                    kPass,
                                                    "h",
                                                    "123456",
                                                    "/",
                                                    "a.zip"},
                                           AuthCase{"RememberedPort",
                                                    {"http://h:8080/a.zip", "http://h/a.zip"},
                                                    "http://h/a.zip",
                                                    "CanAdd",
                                                    kAnon,
                                                    kPass,
                                                    "h",
                                                    "8080",
                                                    "/",
                                                    "a.zip"},
                                           AuthCase{"StatusResetByTheNextLeave",
                                                    {"gopher://h/a", "http://h/b.zip"},
                                                    "http://h/b.zip",
                                                    "CanAdd",
                                                    kAnon,
                                                    kPass,
                                                    "h",
                                                    "80",
                                                    "/",
                                                    "b.zip"}));

// Checks every General and Connection control against the settings, and the hand-off triple of
// address, note and referer.
TEST_F(AddFileTest, FillsFromTheSettingsAndTheHandOffTexts) {
  Setting("MaxSplit", "3");
  Setting("Priority", "2");
  Setting("atonce", "1");
  Setting("DownloadDir", "/srv/dl/");
  Setting("Timeout", "45");
  Setting("Delay", "7");
  Setting("Buffer", "4096");
  // The minute box shows "05" from "059", so only two minute characters are shown, and the hour
  // "7" stays without a leading zero.
  Setting("ScheduleDownloadTime", "7:059");
  // Only the download schedule is switched on, so CboxSD is ticked and CboxSH stays unticked even
  // though ScheduleHangUpTime is set.
  Setting("ScheduleDownload", "1");
  Setting("ScheduleHangUpTime", "23:30");
  Setting("HttpReferer", "http://setting-referer/");
  Setting("HttpUserAgent", "Agent/9");
  // Three proxies in file order: Office, Home, Ftpgate. Each of the 20 boxes lists all three
  // whatever their type, plus "Direct Connection", which gives the count of 4.
  h_.SetSetting("ProxyList", "Office", "10.0.0.5:8080@HTTP(^)[11]");
  h_.SetSetting("ProxyList", "Home", "10.0.0.6:3128@HTTP(^)[11]");
  h_.SetSetting("ProxyList", "Ftpgate", "10.0.0.7:21@FTP(^)[11]");
  Setting("HttpProxyDefault", "Home");
  // "Gone" names no proxy, so the ten FTP boxes fall back to "Direct Connection".
  Setting("FtpProxyDefault", "Gone");

  // The hand-off referer wins over the HttpReferer setting.
  TFrmAddFile* d = Open({"http://h/a.zip", "a comment", "http://page/"});
  // An open dialog clears the shared flag and disables the main window until it closes.
  EXPECT_FALSE(noDialogOpen_);
  EXPECT_FALSE(main_.isEnabled());
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->windowTitle(), "Add Job");
  EXPECT_TRUE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  auto* tabs = Get<QTabWidget>(d, "PconOption");
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), "General");
  EXPECT_EQ(tabs->tabText(1), "Multi-Proxy");
  EXPECT_EQ(tabs->tabText(2), "Multi-URL");
  EXPECT_EQ(tabs->tabText(3), "Connection");

  EXPECT_EQ(Text(d, "EdtUrl"), "http://h/a.zip");
  EXPECT_EQ(Text(d, "edtnote"), "a comment");
  EXPECT_EQ(Text(d, "EdtReferer"), "http://page/");
  EXPECT_EQ(Text(d, "edtsplit"), "3");
  EXPECT_EQ(Text(d, "EdtPriority"), "2");
  EXPECT_TRUE(Get<QCheckBox>(d, "Cboxatonce")->isChecked());
  EXPECT_EQ(Text(d, "edtdir"), "/srv/dl/");
  EXPECT_EQ(Get<QSpinBox>(d, "SEdtTimeout")->value(), 45);
  EXPECT_EQ(Get<QSpinBox>(d, "SedtDelay")->value(), 7);
  EXPECT_EQ(Get<QSpinBox>(d, "SedtBuffer")->value(), 4096);
  EXPECT_EQ(Text(d, "EdtSDh"), "7");
  EXPECT_EQ(Text(d, "EdtSDm"), "05");
  EXPECT_EQ(Text(d, "EdtSHh"), "23");
  EXPECT_EQ(Text(d, "EdtSHm"), "30");
  EXPECT_TRUE(Get<QCheckBox>(d, "CboxSD")->isChecked());
  EXPECT_FALSE(Get<QCheckBox>(d, "CboxSH")->isChecked());
  auto* agent = Get<QComboBox>(d, "CBoxUserAgent");
  EXPECT_TRUE(agent->isEditable());
  // The setting's agent sits at index 3 after the entries the dialog supplies, and it is the
  // selected one.
  ASSERT_EQ(agent->count(), 4);
  EXPECT_EQ(agent->itemText(0), "Mozilla/4.06 [en] (Win98; I)");
  EXPECT_EQ(agent->itemText(2), "Mozilla/4.0 (Windows 95;US) Opera 3.60  [en]");
  EXPECT_EQ(agent->currentIndex(), 3);
  EXPECT_EQ(agent->currentText(), "Agent/9");
  // Proxy names in file order, then "Direct Connection"; an unknown default falls back to it.
  for (int i = 0; i < 20; ++i) {
    auto* box = Get<QComboBox>(d, QStringLiteral("CBxProxy%1").arg(i));
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(0), "Office");
    EXPECT_EQ(box->itemText(3), "Direct Connection");
    EXPECT_EQ(box->currentText(), i < 10 ? "Home" : "Direct Connection") << i;
    EXPECT_NE(d->findChild<QPushButton*>(QStringLiteral("CBtnSameProxy%1").arg(i)), nullptr);
  }
  // All ten mirror boxes start empty, and slot 0 is disabled because it follows the main URL box.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Text(d, QStringLiteral("EdtMUrl%1").arg(k)), "");
  EXPECT_FALSE(Edit(d, "EdtMUrl0")->isEnabled());
  // The Authorization fields stay locked until "Advanced".
  EXPECT_FALSE(Edit(d, "edtserver")->isEnabled());
  // Focus starts in the URL box.
  EXPECT_EQ(QApplication::focusWidget(), Edit(d, "EdtUrl"));

  // Cancel sets the flag again, enables the main window and adds no job.
  Click(d, "btncancel");
  EXPECT_TRUE(noDialogOpen_);
  EXPECT_TRUE(main_.isEnabled());
  EXPECT_TRUE(store().ListJobs().empty());
}

// An address of spaces counts as no address, so the clipboard's text is used instead.
TEST_F(AddFileTest, WithoutAHandOffTheUrlComesFromTheClipboard) {
  Setting("HttpReferer", "http://setting-referer/");
  QApplication::clipboard()->setText(QStringLiteral("ftp://clip/x.bin"));
  // The note and referer travel only with an address.
  TFrmAddFile* d = Open({"   ", "lost note", "http://lost/"});
  EXPECT_EQ(Text(d, "EdtUrl"), "ftp://clip/x.bin");
  EXPECT_EQ(Text(d, "edtnote"), "");
  EXPECT_EQ(Text(d, "EdtReferer"), "http://setting-referer/");
}

// ParseAddUrlCommandLine splits the "addurl" argument at vertical tabs: three parts are address,
// note and referer, and two parts are address and referer.
TEST_F(AddFileTest, TheAddurlCommandLineFillsTheDialog) {
  struct Line {
    std::string argument;
    QString url, note, referer;
  };
  // Used by the case whose lone argument yields no address of its own: its URL comes from here,
  // with no note or referer.
  QApplication::clipboard()->setText(QStringLiteral("http://clip/c.zip"));
  const std::string link = Link("http://h/l.zip");  // each enciphering differs: made once
  for (const Line& line :
       {Line{"http://h/a.zip\vcomment\vhttp://page/", "http://h/a.zip", "comment", "http://page/"},
        Line{"http://h/a.zip\vhttp://page/", "http://h/a.zip", "", "http://page/"},
        Line{"http://page/", "http://clip/c.zip", "", ""},
        // A clicked qvd:// link, as the desktop entry hands it over.
        Line{link, QString::fromStdString(link), "", ""}}) {
    HandOffTexts pending;
    // Every argument here is accepted; the parsed texts then go through Open exactly as a
    // main-window hand-off.
    ASSERT_TRUE(ParseAddUrlCommandLine({"addurl", line.argument}, pending));
    TFrmAddFile* d = Open(pending);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Text(d, "EdtUrl"), line.url) << line.argument;
    EXPECT_EQ(Text(d, "edtnote"), line.note) << line.argument;
    EXPECT_EQ(Text(d, "EdtReferer"), line.referer) << line.argument;
    // Closing is required before the next round, because Open refuses while a dialog is open.
    Click(d, "btncancel");
  }
}

// Only one dialog may be open at a time, and closing it frees it.
TEST_F(AddFileTest, OpensOnlyWhileNoOtherDialogIsOpen) {
  TFrmAddFile* first = Open({"http://h/a.zip", "", ""});
  ASSERT_NE(first, nullptr);
  // A second Open while the first is showing returns null.
  EXPECT_EQ(Open({"http://h/b.zip", "", ""}), nullptr);
  QPointer<TFrmAddFile> guard(first);
  Click(first, "btncancel");
  // The dialog deletes itself with a deferred delete, so those events must be processed before the
  // QPointer reads null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());  // freed when closed
  // Once the first dialog is gone, a new one opens.
  EXPECT_NE(Open({"http://h/b.zip", "", ""}), nullptr);
}

// Checks the whole job record OK writes, key by key and in order, plus the engine row and its
// state afterwards.
TEST_F(AddFileTest, OkWritesEveryKeyInOrder) {
  Setting("MaxSplit", "4");
  Setting("Priority", "3");
  Setting("atonce", "0");
  Setting("Timeout", "30");
  Setting("Delay", "5");
  Setting("Buffer", "4096");
  Setting("HttpReferer", "http://ref/");
  Setting("HttpUserAgent", "UA/1");
  Setting("ScheduleDownload", "1");
  Setting("ScheduleDownloadTime", "7:05");
  h_.SetSetting("ProxyList", "Office", "10.0.0.5:8080@HTTP(^)[11]");
  h_.SetSetting("ProxyList", "Home", "10.0.0.6:3128@HTTP(^)[11]");
  Setting("HttpProxyDefault", "Office");
  const std::string dir = h_.downloads();  // without the final "/"

  TFrmAddFile* d = Open({"ftp://u:p@h:2121/d/a.bin", "", ""});
  // The folder is given without its final "/"; OK adds it to the box and to Localpath.
  Edit(d, "edtdir")->setText(QString::fromStdString(dir));
  // Leaving the box parses the address, filling the Authorization fields that OK copies into every
  // slot without a mirror.
  TypeUrlAndLeave(d, "ftp://u:p@h:2121/d/a.bin");
  // Spaces around the name are trimmed, so the record holds "b.bin".
  Edit(d, "edtfilename")->setText(" b.bin ");
  Edit(d, "edtnote")->setText("note");
  Get<QCheckBox>(d, "Cboxatonce")->setChecked(true);
  // The spaces are trimmed here too. Slots 2 and 5 become mirrors with their own parsed servers
  // and credentials.
  Edit(d, "EdtMUrl2")->setText(" http://m/x/c.bin ");
  Edit(d, "EdtMUrl5")->setText("ftp://v:w@n/y/e.bin");
  Get<QComboBox>(d, "CBxProxy3")->setCurrentText("Home");
  Click(d, "CBtnSameProxy3");  // every HTTP box takes "Home"
  // Box 14 is FTP box 4, so only ProxyFtp4 is "Office"; with no FtpProxyDefault set, the rest stay
  // "Direct Connection".
  Get<QComboBox>(d, "CBxProxy14")->setCurrentText("Office");
  Click(d, "btnOK");

  ASSERT_EQ(added_.size(), 1u);
  const std::string key = AddedKey();
  // Store keys are 15 characters long, and this one is the only job.
  EXPECT_EQ(key.size(), 15u);
  EXPECT_EQ(store().ListJobs(), std::vector<std::string>{key});
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(noDialogOpen_);
  EXPECT_TRUE(main_.isEnabled());
  EXPECT_EQ(Text(d, "edtdir"), QString::fromStdString(dir + "/"));

  const std::string url = "ftp://u:p@h:2121/d/a.bin";
  const std::string pass(kPlaceholderPassword);
  // LogoNum and JobNameAddr are read back because their values are made at add time; the test
  // fixes only their position.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"LogoNum", store().ReadJobValue(key, "LogoNum", "?")},
      {"JobNameAddr", store().ReadJobValue(key, "JobNameAddr", "?")},
      {"URL", url},
      {"LocalFile", dir + "/b.bin"},
      {"Localfilename", "b.bin"},
      {"Localpath", dir + "/"},
      {"note", "note"},
      {"split", "4"},
      {"Priority", "3"},
      {"atonce", "1"},  // written "0" here first, then "1" in place
      {"Timeout", "30"},
      {"Delay", "5"},
      {"Buffer", "4096"},
      {"HttpReferer", "http://ref/"},
      {"HttpUserAgent", "UA/1"},
      {"ScheduleDownload", "1"},
      {"ScheduleDownloadTime", "7:05"},
      {"ScheduleHangUp", "0"},
      {"ScheduleHangUpTime", "23:59"},
  };
  // Per slot k: the HTTP proxy, the FTP proxy and the address. A slot with no mirror of its own
  // gets the main address.
  for (int k = 0; k < 10; ++k) {
    const std::string n = std::to_string(k);
    expected.push_back({"ProxyHttp" + n, "Home"});
    expected.push_back({"ProxyFtp" + n, k == 4 ? "Office" : "Direct Connection"});
    expected.push_back({"URL" + n, k == 2   ? "http://m/x/c.bin"
                                   : k == 5 ? "ftp://v:w@n/y/e.bin"
                                            : url});
  }
  expected.push_back({"Phase", "0"});
  // Slots without a mirror carry the main address's parsed fields; mirrors 2 and 5 are written
  // after the others.
  for (int k = 0; k < 10; ++k) {
    if (k == 2 || k == 5) continue;
    const std::string n = std::to_string(k);
    for (auto [name, value] : {std::pair{"Server", "h"},
                               {"Port", "2121"},
                               {"username", "u"},
                               {"password", "p"},
                               {"serverpath", "/d/"},
                               {"serverfilename", "a.bin"}})
      expected.push_back({name + n, value});
  }
  // Mirrors last, with their own credentials; a mirror without a port takes the port before it.
  for (auto [name, value] : {std::pair{"Server2", "m"},
                             {"Port2", "2121"},
                             {"username2", "anonymous"},
                             {"password2", pass.c_str()},
                             {"serverpath2", "/x/"},
                             {"serverfilename2", "c.bin"},
                             {"Server5", "n"},
                             {"Port5", "2121"},
                             {"username5", "v"},
                             {"password5", "w"},
                             {"serverpath5", "/y/"},
                             {"serverfilename5", "e.bin"}})
    expected.push_back({name, value});
  // Record returns the job's keys in file order, so a key written out of place fails here even
  // when its value is right.
  EXPECT_EQ(Record(key), expected);

  // The row: added in state "Stop", then "Wait" for the scheduler.
  const int row = engine().rows().FindRow(store(), key);
  // The job has a row in the engine, and the callback reported that same row.
  ASSERT_GE(row, 0);
  EXPECT_EQ(added_[0].second, row);
  EXPECT_EQ(engine().rows().Rows()[row].texts[kColTarget], url);
  // "atonce" was ticked, so once queued events run the row moves from "Stop" to "Wait".
  RunLoop();
  EXPECT_EQ(engine().rows().Rows()[row].state, kStateWait);
  EXPECT_EQ(engine().rows().Rows()[row].caption, "Wait");
}

// The HTTP mirror has no port, so it takes the one before it: 21 from the ftp main address, not
// 80.
TEST_F(AddFileTest, FtpMainAddressAndHttpMirrorShareThePortField) {
  TFrmAddFile* d = Open({"ftp://h/a.bin", "", ""});
  TypeUrlAndLeave(d, "ftp://h/a.bin");
  // With "atonce" unticked the row stays in "Stop" after the loop runs.
  Get<QCheckBox>(d, "Cboxatonce")->setChecked(false);
  Edit(d, "EdtMUrl1")->setText("http://m/b.bin");
  Click(d, "btnOK");
  const std::string key = AddedKey();
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(store().ReadJobValue(key, "Port0", ""), "21");
  EXPECT_EQ(store().ReadJobValue(key, "Server1", ""), "m");
  EXPECT_EQ(store().ReadJobValue(key, "Port1", ""), "21");
  EXPECT_EQ(store().ReadJobValue(key, "atonce", ""), "0");
  RunLoop();
  EXPECT_EQ(engine().rows().Rows()[engine().rows().FindRow(store(), key)].state, kStateStop);
}

// Ticking Advanced unlocks the Authorization fields, masks the password and moves focus to the
// user name.
TEST_F(AddFileTest, AdvancedUnlocksTheFieldsAndTheirValuesAreWritten) {
  TFrmAddFile* d = Open({"http://h/a.zip", "", ""});
  TypeUrlAndLeave(d, "http://h/a.zip");
  auto* advanced = Get<QCheckBox>(d, "CboxAdvOption");
  advanced->click();
  EXPECT_TRUE(Edit(d, "edtserver")->isEnabled());
  EXPECT_TRUE(Edit(d, "edtpassword")->isEnabled());
  EXPECT_EQ(Edit(d, "edtpassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(QApplication::focusWidget(), Edit(d, "edtusername"));
  // A typed port wins over the scheme's default at the next parse; typed credentials are
  // overwritten by it, as is the server.
  Edit(d, "edtport")->setText("8081");
  Edit(d, "edtusername")->setText("typed");
  TypeUrlAndLeave(d, "http://h/b.zip");
  EXPECT_EQ(Text(d, "edtport"), "8081");
  EXPECT_EQ(Text(d, "edtusername"), kAnon);
  // Values edited after the last parse are what "OK" writes.
  Edit(d, "edtusername")->setText("bob");
  Edit(d, "edtserver")->setText("other");
  Get<QCheckBox>(d, "Cboxatonce")->setChecked(false);
  Click(d, "btnOK");
  const std::string key = AddedKey();
  ASSERT_FALSE(key.empty());
  for (const char* k : {"0", "9"}) {
    EXPECT_EQ(store().ReadJobValue(key, std::string("username") + k, ""), "bob");
    EXPECT_EQ(store().ReadJobValue(key, std::string("Server") + k, ""), "other");
    EXPECT_EQ(store().ReadJobValue(key, std::string("Port") + k, ""), "8081");
  }
}

// Unticking Advanced throws the typed server away: the fields lock and are parsed again from the
// address.
TEST_F(AddFileTest, UntickingAdvancedLocksTheFieldsAndParsesAgain) {
  TFrmAddFile* d = Open({"http://h/a.zip", "", ""});
  TypeUrlAndLeave(d, "http://h/a.zip");
  auto* advanced = Get<QCheckBox>(d, "CboxAdvOption");
  advanced->click();
  Edit(d, "edtserver")->setText("typed");
  advanced->click();
  EXPECT_FALSE(Edit(d, "edtserver")->isEnabled());
  EXPECT_EQ(Text(d, "edtserver"), "h");
}

// An address already in the store, even in a job marked Done, is refused.
TEST_F(AddFileTest, DuplicateAddressKeepsTheDialogOpen) {
  const std::string done = h_.AddJob("http://h/x.zip", 1);
  engine().rows().SetJobState(store(), done, kStateDone);
  TFrmAddFile* d = Open({"http://h/x.zip", "", ""});
  QPointer<TFrmAddFile> guard(d);
  // Shows the Connection tab first, to prove the error moves the dialog back to General (index 0).
  Get<QTabWidget>(d, "PconOption")->setCurrentIndex(3);
  Click(d, "btnOK");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, "Error");
  // The message is the address, a line break, then the reason.
  EXPECT_EQ(messages_[0].text, "http://h/x.zip\nDuplicate URL");
  EXPECT_TRUE(guard && guard->isVisible());
  EXPECT_EQ(Get<QTabWidget>(d, "PconOption")->currentIndex(), 0);
  EXPECT_FALSE(noDialogOpen_);
  EXPECT_EQ(store().ListJobs().size(), 1u);
  // Another address goes through.
  TypeUrlAndLeave(d, "http://h/y.zip");
  Click(d, "btnOK");
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(store().ListJobs().size(), 2u);
  EXPECT_TRUE(noDialogOpen_);
}

// A folder that cannot take files is refused. Only the message's prefix is checked, because the
// rest is the reason the system gives.
TEST_F(AddFileTest, AFolderThatTakesNoFilesKeepsTheDialogOpenWithTheReason) {
  TFrmAddFile* d = Open({"http://h/folder.zip", "", ""});
  QPointer<TFrmAddFile> guard(d);
  Get<QTabWidget>(d, "PconOption")->setCurrentIndex(2);
  Edit(d, "edtdir")->setText("/proc/");
  Click(d, "btnOK");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, "Error");
  EXPECT_TRUE(messages_[0].text.startsWith("Files can't be saved in the folder /proc/: "))
      << messages_[0].text.toStdString();
  EXPECT_TRUE(guard && guard->isVisible());
  EXPECT_EQ(Get<QTabWidget>(d, "PconOption")->currentIndex(), 0);
  EXPECT_TRUE(store().ListJobs().empty());
  // A folder still to be made is fine: the job makes it.
  Edit(d, "edtdir")->setText(QString::fromStdString(h_.downloads() + "/new/sub/"));
  Click(d, "btnOK");
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(store().ListJobs().size(), 1u);
}

// Each bad address shows one message and leaves the dialog open with no job stored.
TEST_F(AddFileTest, BadAddressesKeepTheDialogOpen) {
  struct Bad {
    QString typed;
    QString message;
  };
  for (const Bad& bad :
       {Bad{"HTTP://h/a.zip", "HTTP://h/a.zip\nBad target URL"},
        Bad{"http://h", "http://h\nBad target URL"}, Bad{"ftp://h/", "ftp://h\nBad target URL"},
        Bad{"   ", "Bad target URL\nBad target URL"}}) {
    messages_.clear();
    // "x" only gets the dialog open; the typed text replaces it.
    TFrmAddFile* d = Open({"x", "", ""});
    ASSERT_NE(d, nullptr);
    QPointer<TFrmAddFile> guard(d);
    Edit(d, "EdtUrl")->setText(bad.typed);
    Click(d, "btnOK");  // leaves the box first: the server field is empty
    ASSERT_EQ(messages_.size(), 1u) << bad.typed.toStdString();
    EXPECT_EQ(messages_[0].text, bad.message);
    EXPECT_TRUE(guard && guard->isVisible());
    EXPECT_TRUE(store().ListJobs().empty());
    Click(d, "btncancel");
  }
}

// Every typed value that would be sent in an FTP command or an HTTP header: a line break in it
// (percent-encoded in an ftp:// address's parts) keeps the dialog open with the reason.
TEST_F(AddFileTest, LineBreaksKeepTheDialogOpenWithTheReason) {
  // what labels the case, url is typed and left, type makes further edits, and message is the
  // expected text.
  struct Bad {
    const char* what;
    QString url;
    std::function<void(QWidget*)> type;
    QString message;
  };
  const QString ftp = "ftp://h/file.bin";
  // The first two cases put the break in the address and are reported with it. The others name the
  // field and leave the address out; percent-encoded breaks count as well as raw ones.
  const Bad cases[] = {
      {"encoded in the address", "ftp://h/file.bin%0d%0aDELE%20victim", [](QWidget*) {},
       "ftp://h/file.bin%0d%0aDELE%20victim\nLine break in the address"},
      {"raw in the address", "http://h/a\r\nX-Injected: yes/f.bin", [](QWidget*) {},
       "http://h/a\r\nX-Injected: yes/f.bin\nLine break in the address"},
      {"typed user name", ftp,
       [](QWidget* d) {
         Get<QCheckBox>(d, "CboxAdvOption")->click();
         Edit(d, "edtusername")->setText("anonymous%0d%0aDELE%20victim");
       },
       "A line break or NUL character in the user name"},
      {"mirror", ftp,
       [](QWidget* d) { Edit(d, "EdtMUrl3")->setText("ftp://m/file.bin%0aDELE%20victim"); },
       "A line break or NUL character in the address"},
      {"referer", ftp,
       [](QWidget* d) { Edit(d, "EdtReferer")->setText("http://page/\r\nX-Injected: yes"); },
       "A line break or NUL character in the referer"},
      {"user agent", ftp,
       [](QWidget* d) {
         Get<QComboBox>(d, "CBoxUserAgent")->setEditText("Agent/1\nX-Injected: yes");
       },
       "A line break or NUL character in the user agent"},
  };
  // SCOPED_TRACE adds the case label to any failure inside the loop.
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.what);
    messages_.clear();
    TFrmAddFile* d = Open({"x", "", ""});
    ASSERT_NE(d, nullptr);
    QPointer<TFrmAddFile> guard(d);
    TypeUrlAndLeave(d, bad.url);
    // The field edits run after the parse, because a parse overwrites the user name and the other
    // Authorization fields.
    bad.type(d);
    Click(d, "btnOK");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, bad.message);
    EXPECT_TRUE(guard && guard->isVisible());
    EXPECT_TRUE(store().ListJobs().empty());
    Click(d, "btncancel");
  }
}

// With the hook cleared, a real modal QMessageBox appears, and the posted lambda runs inside its
// event loop.
TEST_F(AddFileTest, TheErrorBoxIsModalAndTheDialogStaysOpen) {
  DialogMessageBoxHook() = nullptr;
  TFrmAddFile* d = Open({"http://h", "", ""});
  QPointer<TFrmAddFile> guard(d);
  QString shown;
  QTimer::singleShot(0, [&shown] {
    // Waits up to 5000 ms for the box, records its caption and text, and accepts it; without the
    // accept, the click below would not return.
    PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->windowTitle() + "|" + box->text();
      box->accept();
    }
  });
  Click(d, "btnOK");
  EXPECT_EQ(shown, "Error|http://h\nBad target URL");
  EXPECT_TRUE(guard && guard->isVisible());
}

// A link locks splitting at one connection, raises a short delay to 61 seconds, and hides the
// Advanced box and the Authorization group.
TEST_F(AddFileTest, LinksTakeOneConnectionAMinuteBetweenTriesAndNoAuthorization) {
  Setting("Delay", "5");
  Setting("MaxSplit", "6");
  // Link enciphers the address; the dialog reads server "h" and file "f.zip" out of it.
  const QString link = QString::fromStdString(Link("http://h/pub/f.zipQuorvand"));
  TFrmAddFile* d = Open({link.toStdString(), "", ""});
  TypeUrlAndLeave(d, link);
  EXPECT_EQ(d->ParseStatus(), "CanAdd");
  EXPECT_EQ(Text(d, "EdtUrl"), link);
  // MaxSplit is 6, but a link gets 1, with both the box and its up-down disabled.
  EXPECT_EQ(Text(d, "edtsplit"), "1");
  EXPECT_FALSE(Edit(d, "edtsplit")->isEnabled());
  EXPECT_FALSE(Get<TUpDown>(d, "UpdSplit")->isEnabled());
  // The Delay setting of 5 is raised to 61 for the link and written that way.
  EXPECT_EQ(Get<QSpinBox>(d, "SedtDelay")->value(), 61);
  EXPECT_TRUE(Get<QCheckBox>(d, "CboxAdvOption")->isHidden());
  EXPECT_TRUE(Get<QGroupBox>(d, "GboxAuthorization")->isHidden());
  // The link account: the placeholder credentials, marked when the link carried the marker.
  EXPECT_EQ(Text(d, "edtusername"), kAnon + "&quorvand");
  EXPECT_EQ(Text(d, "edtpassword"), kPass);
  EXPECT_EQ(Text(d, "edtserver"), "h");
  EXPECT_EQ(Text(d, "edtserverfilename"), "f.zip");
  Get<QCheckBox>(d, "Cboxatonce")->setChecked(false);
  Click(d, "btnOK");
  const std::string key = AddedKey();
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(store().ReadJobValue(key, "URL", ""), link.toStdString());
  EXPECT_EQ(store().ReadJobValue(key, "split", ""), "1");
  EXPECT_EQ(store().ReadJobValue(key, "Delay", ""), "61");
  EXPECT_EQ(store().ReadJobValue(key, "Server0", ""), "h");

  // An address after a link brings the controls back; a long setting delay stays as it is.
  Setting("Delay", "90");
  // A setting of 90 is already above 61, so the link leaves it unchanged.
  TFrmAddFile* again = Open({"x", "", ""});
  TypeUrlAndLeave(again, link);
  EXPECT_EQ(Get<QSpinBox>(again, "SedtDelay")->value(), 90);
  // An ordinary address after the link unlocks splitting and shows the Authorization group again.
  TypeUrlAndLeave(again, "http://h/z.zip");
  EXPECT_TRUE(Edit(again, "edtsplit")->isEnabled());
  EXPECT_FALSE(Get<QGroupBox>(again, "GboxAuthorization")->isHidden());
}

// Each column's button copies its box's choice to the whole column: HTTP boxes 0 to 9, FTP boxes
// 10 to 19.
TEST_F(AddFileTest, SameProxyButtonsFillTheirColumn) {
  h_.SetSetting("ProxyList", "A", "1.1.1.1:1@HTTP(^)[11]");
  h_.SetSetting("ProxyList", "B", "1.1.1.2:1@FTP(^)[11]");
  TFrmAddFile* d = Open({"http://h/a", "", ""});
  Get<QComboBox>(d, "CBxProxy7")->setCurrentText("A");
  Get<QComboBox>(d, "CBxProxy12")->setCurrentText("B");
  // Button 7 fills the HTTP column with "A"; box 12 keeps "B" and the other FTP boxes keep "Direct
  // Connection".
  Click(d, "CBtnSameProxy7");
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(Get<QComboBox>(d, QStringLiteral("CBxProxy%1").arg(i))->currentText(),
              i < 10 ? "A" : (i == 12 ? "B" : "Direct Connection"))
        << i;
  Click(d, "CBtnSameProxy12");
  for (int i = 10; i < 20; ++i)
    EXPECT_EQ(Get<QComboBox>(d, QStringLiteral("CBxProxy%1").arg(i))->currentText(), "B");
  // Placed as created: 32 pixels apart, the button 1 pixel right of its box, at its top and
  // 3 pixels less high.
  auto* box = Get<QComboBox>(d, "CBxProxy13");
  auto* same = Get<QPushButton>(d, "CBtnSameProxy13");
  // Box 13 is row 3 of the FTP column, so it sits at x 240 and y 40 + 32 * 3 = 136.
  EXPECT_EQ(box->pos(), QPoint(240, 40 + 32 * 3));
  EXPECT_EQ(same->pos(), QPoint(box->x() + box->width() + 1, box->y()));
  EXPECT_EQ(same->width(), 15);
  EXPECT_EQ(same->height(), box->height() - 3);
  // Mirror 9 is at y 40 + 32 * 9 = 328, 430 pixels wide.
  EXPECT_EQ(Get<QLineEdit>(d, "EdtMUrl9")->geometry(),
            QRect(10, 40 + 32 * 9, 430, Edit(d, "EdtMUrl9")->height()));
}

// Each schedule row has one up-down shared by its hour and minute boxes; focus picks the box it
// drives and its maximum.
TEST_F(AddFileTest, TimeBoxesShareTheUpDownOfTheirRow) {
  Setting("ScheduleDownloadTime", "22:58");
  TFrmAddFile* d = Open({"http://h/a", "", ""});
  Get<QTabWidget>(d, "PconOption")->setCurrentIndex(3);
  auto* upDown = Get<TUpDown>(d, "UpDownSD");
  const QRect place = upDown->geometry();
  // Moving to the minute box sets the maximum to 59 without changing the box's "58".
  Edit(d, "EdtSDm")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(upDown->associate(), Edit(d, "EdtSDm"));
  EXPECT_EQ(upDown->maximum(), 59);
  EXPECT_EQ(Text(d, "EdtSDm"), "58");  // the box keeps its text
  // Two steps from 58 stop at the maximum, 59.
  upDown->Step(1);
  upDown->Step(1);
  EXPECT_EQ(Text(d, "EdtSDm"), "59");
  Edit(d, "EdtSDh")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(upDown->associate(), Edit(d, "EdtSDh"));
  EXPECT_EQ(upDown->maximum(), 23);
  // The Up key in the box steps too: 22 goes to 23 and the second press is held there, while the
  // minute box keeps 59.
  QTest::keyClick(Edit(d, "EdtSDh"), Qt::Key_Up);
  QTest::keyClick(Edit(d, "EdtSDh"), Qt::Key_Up);
  EXPECT_EQ(Text(d, "EdtSDh"), "23");
  EXPECT_EQ(Text(d, "EdtSDm"), "59");
  // Switching boxes never moves the control.
  EXPECT_EQ(upDown->geometry(), place);
  // The other row's control is its own.
  EXPECT_EQ(Get<TUpDown>(d, "UpDownSH")->associate(), Edit(d, "EdtSHh"));
}

// The posted lambda waits for the modal folder chooser, types the target and presses OK.
TEST_F(AddFileTest, TheFolderButtonOpensTheChooser) {
  const std::string target = h_.downloads();
  TFrmAddFile* d = Open({"http://h/a", "", ""});
  Edit(d, "edtdir")->setText("/somewhere/");
  QTimer::singleShot(0, [target] {
    PumpUntil(
        [] { return qobject_cast<TFrmOpenDir*>(QApplication::activeModalWidget()) != nullptr; },
        5000);
    auto* chooser = qobject_cast<TFrmOpenDir*>(QApplication::activeModalWidget());
    if (!chooser) return;
    chooser->CBoxDir->setEditText(QString::fromStdString(target));
    chooser->btnOK->click();
  });
  Click(d, "BedtOpenDir");
  // The chosen folder goes into the box and is saved as Dir0 under BaseOption in the settings
  // file.
  EXPECT_EQ(Text(d, "edtdir").toStdString(), target);
  EXPECT_EQ(ReadSetting(settingsFile(), "BaseOption", "Dir0", ""), target);
  // The chooser does not count as another dialog, so the flag stays cleared while the Add Job
  // dialog is open.
  EXPECT_FALSE(noDialogOpen_);  // the add dialog is still open
}

// A file already in the folder, another job's ".qvd" partial file, or a stored job's target all
// make the dialog show and use the next free " (n)" name.
TEST_F(AddFileTest, ATakenNameShowsAndGetsTheFreeName) {
  const std::string dir = h_.downloads();
  std::filesystem::create_directories(dir);
  // The existing "a.zip" makes the address's name show as "a (1).zip".
  WriteFile(dir + "/a.zip", "a finished file");
  // The partial file takes "b.zip", and must be left untouched once the job is added.
  WriteFile(dir + "/b.zip.qvd", "another job's partial file");
  TFrmAddFile* d = Open({"http://h/pub/a.zip", "", ""});
  Edit(d, "edtdir")->setText(QString::fromStdString(dir));
  TypeUrlAndLeave(d, "http://h/pub/a.zip");
  auto* savedAs = Get<QLabel>(d, "LblSavedAs");
  // Without "Rename" the address's name counts, as the server will most likely give it.
  EXPECT_FALSE(savedAs->isHidden());
  EXPECT_EQ(savedAs->text(), QStringLiteral("Saved as: a (1).zip"));
  // "c.zip" is free, so the label hides.
  Edit(d, "edtfilename")->setText("c.zip");
  EXPECT_TRUE(savedAs->isHidden());
  // Trimmed to "b.zip", which the partial file takes, giving "b (1).zip".
  Edit(d, "edtfilename")->setText(" b.zip ");
  EXPECT_EQ(savedAs->text(), QStringLiteral("Saved as: b (1).zip"));
  EXPECT_FALSE(savedAs->isHidden());
  // The other folder holds none of these names, so the label hides.
  Edit(d, "edtdir")->setText(QString::fromStdString(h_.sandbox().path("elsewhere")));
  EXPECT_TRUE(savedAs->isHidden());
  Edit(d, "edtdir")->setText(QString::fromStdString(dir));
  // OK stores the free name in both LocalFile and Localfilename.
  Click(d, "btnOK");
  const std::string first = AddedKey();
  EXPECT_EQ(store().ReadJobValue(first, "LocalFile", ""), dir + "/b (1).zip");
  EXPECT_EQ(store().ReadJobValue(first, "Localfilename", ""), "b (1).zip");
  EXPECT_EQ(ReadFile(dir + "/b.zip.qvd"), "another job's partial file");

  // The stored job's target is taken as well, before its file exists.
  TFrmAddFile* again = Open({"http://h/other/b.zip", "", ""});
  Edit(again, "edtdir")->setText(QString::fromStdString(dir));
  TypeUrlAndLeave(again, "http://h/other/b.zip");
  Edit(again, "edtfilename")->setText("b.zip");
  EXPECT_EQ(Get<QLabel>(again, "LblSavedAs")->text(), QStringLiteral("Saved as: b (2).zip"));
  Click(again, "btnOK");
  EXPECT_EQ(store().ReadJobValue(AddedKey(), "LocalFile", ""), dir + "/b (2).zip");
}

}  // namespace
}  // namespace halvoreen
