/*
 * Tests the single-job edit dialog: what it shows on open, what it writes back on OK, and what it
 * does with the job's partial download file. The fixture opens it as the "&Edit" command does and
 * records each key the close callback reports; Open returns null when the dialog refuses to open.
 * HalfDownloadedJob seeds a stopped job that has two blocks, a size, a date and a redirect entry,
 * plus a 1000-byte partial file beside the target. kUntouched lists the keys that an edit of the
 * note must leave as they were.
 */
#include "dialogs/editfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTabWidget>
#include <filesystem>

#include "store/jobstate.h"
#include "tests/dialogs/jobdialog_fixture.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;

class EditFileTest : public JobDialogTest {
 protected:
  // The "&Edit" command for one selected job.
  TFrmEditFile* Open(const std::string& key) {
    // Null means the job may not be edited; only a real dialog is activated.
    TFrmEditFile* d = OpenEditJobDialog(&main_, engine(), key, &noDialogOpen_,
                                        [this](const std::string& k) { closed_.push_back(k); });
    if (d) Activate(d);
    return d;
  }
  // A stopped job halfway through its download: size, block keys, partial file.
  std::string HalfDownloadedJob(const std::string& url, const std::string& name) {
    // Split 2 with buffer 8192. Block 0 spans 0 to 500 with 200 bytes done and block 1 spans 500
    // to 1000 with 100 done, which adds up to the stored currsize of 300.
    const std::string key = h_.AddJob(url, 2, 8192,
                                      {{"LocalFile", h_.downloads() + "/" + name},
                                       {"Localfilename", name},
                                       {"size", "1000"},
                                       {"currsize", "300"},
                                       {"beginpos0", "0"},
                                       {"currsize0", "200"},
                                       {"endpos0", "500"},
                                       {"beginpos1", "500"},
                                       {"currsize1", "100"},
                                       {"endpos1", "1000"},
                                       {"FileDate", "2024-01-02 03:04:05"},
                                       {"ReUrl0", "http://moved/x"}});
    // The partial file sits beside the target with a ".qvd" suffix; its 1000 'p' bytes let later
    // checks confirm it was moved intact.
    WriteFile(h_.downloads() + "/" + name + ".qvd", std::string(1000, 'p'));
    return key;
  }
  std::vector<std::string> closed_;
};

// Identity and progress keys; when only the note changes, each value, or its absence, must stay
// the same.
const char* const kUntouched[] = {"LogoNum",   "JobNameAddr", "size",     "currsize",
                                  "beginpos0", "currsize0",   "endpos0",  "beginpos1",
                                  "currsize1", "endpos1",     "FileDate", "ReUrl0"};

// Changing only the note keeps every kUntouched value, the job's key and the partial file, and the
// dialog reports the key when it closes.
TEST_F(EditFileTest, EditingTheCommentKeepsIdentityAndProgress) {
  const std::string key = HalfDownloadedJob("http://h/pub/a.zip", "a.zip");
  std::map<std::string, std::string> before;
  for (const char* k : kUntouched) before[k] = store().ReadJobValue(key, k, "<absent>");
  TFrmEditFile* d = Open(key);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(noDialogOpen_);
  EXPECT_FALSE(main_.isEnabled());
  EXPECT_EQ(d->windowTitle(), "Edit Job");
  EXPECT_FALSE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(Text(d, "EdtUrl"), "http://h/pub/a.zip");
  EXPECT_EQ(Text(d, "edtfilename"), "a.zip");
  EXPECT_EQ(Text(d, "edtsplit"), "2");
  // Server, folder and file wait for the first parse.
  EXPECT_EQ(Text(d, "edtserver"), "");
  Edit(d, "edtnote")->setText("new comment");
  Click(d, "btnOK");
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(store().ReadJobValue(key, "note", ""), "new comment");
  for (const char* k : kUntouched)
    EXPECT_EQ(store().ReadJobValue(key, k, "<absent>"), before[k]) << k;
  EXPECT_EQ(store().ListJobs(), std::vector<std::string>{key});
  // The server is parsed from the URL on save, so Server0 reads "h".
  EXPECT_EQ(store().ReadJobValue(key, "Server0", ""), "h");
  EXPECT_TRUE(fs::exists(h_.downloads() + "/a.zip.qvd"));
  EXPECT_EQ(closed_, std::vector<std::string>{key});
  EXPECT_TRUE(noDialogOpen_);
  EXPECT_TRUE(main_.isEnabled());
}

// A new folder and name move the partial file, creating the folder, and keep block progress;
// moving back replaces a file of the same name without asking.
TEST_F(EditFileTest, ANewTargetTakesThePartialFileAlong) {
  const std::string key = HalfDownloadedJob("http://h/pub/a.zip", "a.zip");
  // This older file is in the downloads folder; the second edit, back to this folder, overwrites
  // it with the moved partial file.
  WriteFile(h_.downloads() + "/b.zip.qvd", "an older file of the new name");
  TFrmEditFile* d = Open(key);
  const std::string folder = h_.sandbox().path("elsewhere/deeper");  // does not exist yet
  Edit(d, "edtdir")->setText(QString::fromStdString(folder));
  Edit(d, "edtfilename")->setText("b.zip");
  Click(d, "btnOK");
  EXPECT_FALSE(fs::exists(h_.downloads() + "/a.zip.qvd"));
  ASSERT_TRUE(fs::exists(folder + "/b.zip.qvd"));
  EXPECT_EQ(ReadFile(folder + "/b.zip.qvd"), std::string(1000, 'p'));
  EXPECT_EQ(store().ReadJobValue(key, "LocalFile", ""), folder + "/b.zip");
  EXPECT_EQ(store().ReadJobValue(key, "Localfilename", ""), "b.zip");
  EXPECT_EQ(store().ReadJobValue(key, "Localpath", ""), folder + "/");
  EXPECT_EQ(store().ReadJobValue(key, "currsize0", ""), "200");

  // Renaming within the folder replaces a file of the new name without asking.
  TFrmEditFile* again = Open(key);
  Edit(again, "edtdir")->setText(QString::fromStdString(h_.downloads()));
  Click(again, "btnOK");
  EXPECT_EQ(ReadFile(h_.downloads() + "/b.zip.qvd"), std::string(1000, 'p'));
  EXPECT_FALSE(fs::exists(folder + "/b.zip.qvd"));
}

// A blank name is trimmed to empty: LocalFile and Localfilename are stored as empty strings rather
// than removed, and the partial file stays where it is.
TEST_F(EditFileTest, AnEmptyRenameEmptiesTheTargetAndMovesNothing) {
  const std::string key = HalfDownloadedJob("http://h/pub/a.zip", "a.zip");
  TFrmEditFile* d = Open(key);
  Edit(d, "edtfilename")->setText("  ");
  Click(d, "btnOK");
  EXPECT_EQ(store().ReadJobValue(key, "LocalFile", "?"), "");
  EXPECT_EQ(store().ReadJobValue(key, "Localfilename", "?"), "");
  EXPECT_TRUE(fs::exists(h_.downloads() + "/a.zip.qvd"));
}

// The stored username, password and port of connection 0 are shown and survive re-parsing a new
// URL; mirror 4, on another host, is stored as "anonymous" with the same port.
TEST_F(EditFileTest, StoredCredentialsAndPortSurviveParsing) {
  const std::string key =
      h_.AddJob("ftp://h/d/a.bin", 1, 8192,
                {{"username0", "bob"}, {"password0", "secret"}, {"Port0", "8080"}});
  TFrmEditFile* d = Open(key);
  EXPECT_EQ(Text(d, "edtusername"), "bob");
  EXPECT_EQ(Text(d, "edtport"), "8080");   // read as port0
  TypeUrlAndLeave(d, "ftp://h/d/b.bin/");  // a final "/" stays in the edit dialog
  EXPECT_EQ(Text(d, "EdtUrl"), "ftp://h/d/b.bin/");
  // An address ending in "/" names no file, so parsing reports an error while the edit box keeps
  // the text.
  EXPECT_EQ(d->ParseStatus(), "Bad target URL");
  TypeUrlAndLeave(d, "ftp://h/d/b.bin");
  EXPECT_EQ(Text(d, "edtusername"), "bob");
  EXPECT_EQ(Text(d, "edtpassword"), "secret");
  EXPECT_EQ(Text(d, "edtport"), "8080");
  // A mirror logs in with its own account.
  Edit(d, "EdtMUrl4")->setText("ftp://m/e/c.bin");
  Click(d, "btnOK");
  EXPECT_EQ(store().ReadJobValue(key, "username0", ""), "bob");
  EXPECT_EQ(store().ReadJobValue(key, "password0", ""), "secret");
  EXPECT_EQ(store().ReadJobValue(key, "Port0", ""), "8080");
  EXPECT_EQ(store().ReadJobValue(key, "serverfilename0", ""), "b.bin");
  EXPECT_EQ(store().ReadJobValue(key, "username3", ""), "bob");
  EXPECT_EQ(store().ReadJobValue(key, "username4", ""), "anonymous");
  EXPECT_EQ(store().ReadJobValue(key, "Port4", ""), "8080");
  EXPECT_EQ(store().ReadJobValue(key, "URL4", ""), "ftp://m/e/c.bin");
  EXPECT_EQ(engine().rows().Rows()[engine().rows().FindRow(store(), key)].texts[kColTarget],
            "ftp://h/d/b.bin");
}

// The upper-case scheme is refused with the address and the error in one message, and the dialog
// stays open and returns to its first tab; the lower-case form is then saved with no further
// message.
TEST_F(EditFileTest, NeverADuplicateAndBadAddressesKeepTheDialogOpen) {
  h_.AddJob("http://h/other.zip", 1);
  const std::string key = h_.AddJob("http://h/mine.zip", 1);
  TFrmEditFile* d = Open(key);
  QPointer<TFrmEditFile> guard(d);
  TypeUrlAndLeave(d, "HTTP://h/other.zip");
  // Switching to another tab first shows that a refusal brings the first tab back.
  Get<QTabWidget>(d, "PconOption")->setCurrentIndex(2);
  Click(d, "btnOK");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, "Error");
  EXPECT_EQ(messages_[0].text, "HTTP://h/other.zip\nBad target URL");
  EXPECT_TRUE(guard && guard->isVisible());
  EXPECT_EQ(Get<QTabWidget>(d, "PconOption")->currentIndex(), 0);
  TypeUrlAndLeave(d, "http://h/other.zip");
  Click(d, "btnOK");
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(store().ReadJobValue(key, "URL", ""), "http://h/other.zip");
}

// Mirror 0 shows the main address and an unset mirror shows empty; a stored proxy name is
// selected, and a slot with neither a stored name nor a default shows "Direct Connection".
TEST_F(EditFileTest, MirrorsEqualToTheAddressShowEmpty) {
  const std::string key =
      h_.AddJob("http://h/a.zip", 3, 8192,
                {{"URL1", "http://m1/a.zip"}, {"ProxyHttp2", "B"}, {"ProxyFtp5", "Gone"}});
  h_.SetSetting("ProxyList", "A", "1.1.1.1:1@HTTP(^)[11]");
  h_.SetSetting("ProxyList", "B", "1.1.1.2:1@HTTP(^)[11]");
  Setting("FtpProxyDefault", "A");
  TFrmEditFile* d = Open(key);
  EXPECT_EQ(Text(d, "EdtMUrl0"), "http://h/a.zip");
  EXPECT_EQ(Text(d, "EdtMUrl1"), "http://m1/a.zip");
  EXPECT_EQ(Text(d, "EdtMUrl3"), "");
  EXPECT_EQ(Get<QComboBox>(d, "CBxProxy2")->currentText(), "B");
  EXPECT_EQ(Get<QComboBox>(d, "CBxProxy1")->currentText(), "Direct Connection");
  // A name not in the list leaves the default's preselection.
  EXPECT_EQ(Get<QComboBox>(d, "CBxProxy15")->currentText(), "A");
}

// A link address forces one connection, disables the split box, hides the advanced options and the
// authorization group, and leaves mirrors 1 to 9 empty even though URL2 is stored.
TEST_F(EditFileTest, LinkJobsShowOneConnectionAndNoAuthorization) {
  const std::string link = Link("http://h/pub/f.zip");
  const std::string key = h_.AddJob(link, 1, 8192, {{"URL2", "http://m/x.zip"}});
  TFrmEditFile* d = Open(key);
  EXPECT_EQ(Text(d, "edtsplit"), "1");
  EXPECT_FALSE(Edit(d, "edtsplit")->isEnabled());
  EXPECT_TRUE(Get<QCheckBox>(d, "CboxAdvOption")->isHidden());
  EXPECT_TRUE(Get<QGroupBox>(d, "GboxAuthorization")->isHidden());
  for (int k = 1; k < 10; ++k) EXPECT_EQ(Text(d, QStringLiteral("EdtMUrl%1").arg(k)), "") << k;
}

// An empty stored timeout falls back to the Timeout setting (77) and the non-numeric delay "abc"
// to the Delay setting (9); the stored hang-up time "6:5" splits into hour 6 and minute 5.
TEST_F(EditFileTest, StoredNumbersAndSchedule) {
  Setting("Timeout", "77");
  Setting("Delay", "9");
  Setting("HttpUserAgent", "Setting/1");
  const std::string key = h_.AddJob("http://h/a.zip", 1, 2048,
                                    {{"Delay", "abc"},
                                     {"ScheduleDownload", "1"},
                                     {"ScheduleHangUpTime", "6:5"},
                                     {"HttpUserAgent", "Job/2"},
                                     {"Priority", "2"},
                                     {"atonce", "1"}});
  // Stored as an empty string so that the dialog has to fall back to the setting.
  store().WriteJobValue(key, "Timeout", "");
  TFrmEditFile* d = Open(key);
  EXPECT_EQ(Get<QSpinBox>(d, "SEdtTimeout")->value(), 77);
  EXPECT_EQ(Get<QSpinBox>(d, "SedtDelay")->value(), 9);
  EXPECT_EQ(Get<QSpinBox>(d, "SedtBuffer")->value(), 2048);
  EXPECT_TRUE(Get<QCheckBox>(d, "CboxSD")->isChecked());
  EXPECT_FALSE(Get<QCheckBox>(d, "CboxSH")->isChecked());
  EXPECT_EQ(Text(d, "EdtSDh"), "23");
  EXPECT_EQ(Text(d, "EdtSHh"), "6");
  EXPECT_EQ(Text(d, "EdtSHm"), "5");
  EXPECT_EQ(Text(d, "EdtPriority"), "2");
  EXPECT_TRUE(Get<QCheckBox>(d, "Cboxatonce")->isChecked());
  auto* agent = Get<QComboBox>(d, "CBoxUserAgent");
  // Five agent entries, where index 3 is the setting's agent and the selected one is the job's
  // own.
  ASSERT_EQ(agent->count(), 5);
  EXPECT_EQ(agent->itemText(3), "Setting/1");
  EXPECT_EQ(agent->currentText(), "Job/2");
  Click(d, "btnOK");
  EXPECT_EQ(store().ReadJobValue(key, "Timeout", ""), "77");
  EXPECT_EQ(store().ReadJobValue(key, "ScheduleHangUpTime", ""), "6:5");
  EXPECT_EQ(store().ReadJobValue(key, "atonce", ""), "1");
  // After the event loop has run, the saved job's row is in the waiting state.
  RunLoop();
  EXPECT_EQ(engine().rows().Rows()[engine().rows().FindRow(store(), key)].state, kStateWait);
}

// Loading, paused, waiting and done jobs are refused, as is a stopped job whose target text is
// blank; a refusal leaves the flag set and the main window enabled.
TEST_F(EditFileTest, OnlyAStoppedJobWithATargetOpens) {
  const std::string key = h_.AddJob("http://h/a.zip", 1);
  for (int state : {kStateLoading, kStatePause, kStateWait, kStateDone}) {
    engine().rows().SetJobState(store(), key, state);
    EXPECT_EQ(Open(key), nullptr) << state;
  }
  engine().rows().SetJobState(store(), key, kStateStop);
  // Whitespace-only target text counts as having no target.
  engine().rows().SetRowText(engine().rows().FindRow(store(), key), kColTarget, "  ");
  EXPECT_EQ(Open(key), nullptr);
  EXPECT_TRUE(noDialogOpen_);
  EXPECT_TRUE(main_.isEnabled());
}

}  // namespace
}  // namespace halvoreen
