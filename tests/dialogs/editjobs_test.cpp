#include "dialogs/editjobs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <filesystem>

#include "dialogs/spinedit.h"
#include "dialogs/updown.h"
#include "store/jobstate.h"
#include "tests/dialogs/jobdialog_fixture.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Fixture that opens the multi-edit dialog on chosen rows and snapshots job records for comparison
// after a save.
class EditJobsTest : public JobDialogTest {
 protected:
  // The "&Edit" command with these rows selected.
  TFrmEditJobs* Open(std::vector<std::string> keys) {
    // The callback captures this and reads selected_ when called, so selected_ must hold the keys
    // before the dialog asks for them; a later Open replaces them.
    selected_ = std::move(keys);
    TFrmEditJobs* d = OpenEditJobsDialog(
        &main_, engine(), [this] { return selected_; }, &noDialogOpen_, [this] { ++closed_; });
    // A null result means the dialog declined to open. A dialog that did open is made the active
    // window, because the focus checks below only get their events in an active window.
    if (d) Activate(d);
    return d;
  }
  // Three fresh jobs with the same arguments, so the dialog starts out with matching rows.
  std::vector<std::string> ThreeJobs() {
    return {h_.AddJob("http://h/a.zip", 2), h_.AddJob("http://h/b.zip", 2),
            h_.AddJob("http://h/c.zip", 2)};
  }
  // The job's record in stored order with every entry named name removed, so two snapshots can be
  // compared while ignoring the one key a save is meant to change.
  std::vector<std::pair<std::string, std::string>> Without(const std::string& key,
                                                           const std::string& name) {
    auto r = Record(key);
    std::erase_if(r, [&](const auto& e) { return e.first == name; });
    return r;
  }
  // Turns a C string into a QString so the name lists below can stay plain arrays.
  static TSpinEdit* Spin(QWidget* d, const char* name) {
    return Get<TSpinEdit>(d, QString::fromLatin1(name));
  }

  std::vector<std::string> selected_;
  // Counts calls to the close callback; a single save should leave it at 1.
  int closed_ = 0;
};

TEST_F(EditJobsTest, EveryFieldStartsEmptyAndOnlyTimeoutIsWritten) {
  // These settings are written before the dialog opens, so it reads them at start: the user agent
  // becomes the last agent item, and 6:45 is split into 6 and 45.
  Setting("HttpUserAgent", "Setting/2");
  Setting("ScheduleDownload", "1");
  Setting("ScheduleDownloadTime", "6:45");
  h_.SetSetting("ProxyList", "A", "1.1.1.1:1@HTTP(^)[11]");
  const std::vector<std::string> jobs = ThreeJobs();
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> before;
  // Timeout is left out because it is the only value this test sets.
  for (const std::string& j : jobs) before[j] = Without(j, "Timeout");

  TFrmEditJobs* d = Open(jobs);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Multi-Edit Job");
  EXPECT_FALSE(noDialogOpen_);
  EXPECT_FALSE(main_.isEnabled());
  auto* pages = Get<QTabWidget>(d, "PconOption");
  EXPECT_EQ(pages->tabText(1), "Multi-Proxy");
  EXPECT_EQ(pages->tabText(2), "Multi-URL");
  EXPECT_TRUE(Edit(d, "edtdir")->hasFocus());
  // Every text field starts blank. Because the selected jobs may disagree, no value is
  // preselected.
  for (const char* name : {"edtdir", "EdtUrl", "edtfilename", "edtnote", "edtsplit", "EdtPriority",
                           "edtusername", "edtpassword", "EdtReferer", "EdtMUrl0", "EdtMUrl9"})
    EXPECT_EQ(Text(d, name), "") << name;
  // The per-job fields stay locked, and so does edtusername until the advanced option is ticked
  // (see the next test).
  for (const char* name :
       {"EdtUrl", "edtfilename", "edtnote", "Cboxatonce", "EdtMUrl3", "edtusername"})
    EXPECT_FALSE(Get<QWidget>(d, name)->isEnabled()) << name;
  EXPECT_TRUE(Edit(d, "edtserver")->isHidden());
  // The split count stops at 10; the next test stores 10 after 12 is typed.
  EXPECT_EQ(Get<TUpDown>(d, "UpdSplit")->maximum(), 10);
  for (const char* name : {"SEdtTimeout", "SedtDelay", "SedtBuffer"})
    EXPECT_TRUE(Spin(d, name)->IsBlank()) << name;
  // There are twenty proxy boxes, each blank and listing the one stored proxy "A" plus the direct
  // connection.
  for (int i = 0; i < 20; ++i) {
    auto* box = Get<QComboBox>(d, QStringLiteral("CBxProxy%1").arg(i));
    EXPECT_EQ(box->currentText(), "") << i;
    EXPECT_EQ(box->count(), 2) << i;  // "A", "Direct Connection"
  }
  auto* agent = Get<QComboBox>(d, "CBoxUserAgent");
  EXPECT_EQ(agent->currentText(), "");
  EXPECT_EQ(agent->itemText(agent->count() - 1), "Setting/2");
  EXPECT_FALSE(Get<QCheckBox>(d, "ChkSchedule")->isChecked());
  EXPECT_FALSE(Get<QGroupBox>(d, "GboxSchedule")->isEnabled());
  EXPECT_TRUE(Get<QCheckBox>(d, "CboxSD")->isChecked());
  EXPECT_EQ(Text(d, "EdtSDh"), "6");
  EXPECT_EQ(Text(d, "EdtSDm"), "45");

  // An empty box stays empty when it loses the focus; a number outside the range comes into it.
  TSpinEdit* timeout = Spin(d, "SEdtTimeout");
  pages->setCurrentIndex(3);
  Spin(d, "SedtDelay")->setFocus();
  timeout->setFocus();
  Spin(d, "SedtBuffer")->setFocus();
  EXPECT_TRUE(Spin(d, "SedtDelay")->IsBlank());
  timeout->setFocus();
  // A 5 typed into the empty timeout reads 10 once the box loses focus, so the box lifts too-small
  // values to 10.
  QTest::keyClicks(timeout, "5");
  Spin(d, "SedtBuffer")->setFocus();
  EXPECT_EQ(timeout->text(), "10");
  timeout->setFocus();
  // Selecting all first makes 120 replace the 10 instead of being appended to it.
  timeout->selectAll();
  QTest::keyClicks(timeout, "120");

  Click(d, "btnOK");
  // Every job now has Timeout 120 and an otherwise unchanged record, so blank boxes wrote nothing.
  for (const std::string& j : jobs) {
    EXPECT_EQ(store().ReadJobValue(j, "Timeout", ""), "120");
    EXPECT_EQ(Without(j, "Timeout"), before[j]) << j;
  }
  // Closing runs the callback once, and it undoes what opening did: the flag is set again and the
  // main window is enabled again.
  EXPECT_EQ(closed_, 1);
  EXPECT_TRUE(noDialogOpen_);
  EXPECT_TRUE(main_.isEnabled());
}

TEST_F(EditJobsTest, CredentialsProxiesAndScheduleReachEveryStoppedJob) {
  h_.SetSetting("ProxyList", "A", "1.1.1.1:1@HTTP(^)[11]");
  const std::vector<std::string> jobs = ThreeJobs();
  const std::string scheduleBefore =
      store().ReadJobValue(jobs[0], "ScheduleHangUpTime", "<absent>");
  TFrmEditJobs* d = Open(jobs);
  auto* advanced = Get<QCheckBox>(d, "CboxAdvOption");
  // Ticking the advanced option unlocks the credential boxes; unticking empties and relocks them,
  // so "first try" is never saved.
  advanced->click();
  EXPECT_TRUE(Edit(d, "edtusername")->isEnabled());
  Edit(d, "edtusername")->setText("first try");
  advanced->click();  // unticked: the boxes empty and lock
  EXPECT_EQ(Text(d, "edtusername"), "");
  EXPECT_FALSE(Edit(d, "edtpassword")->isEnabled());
  advanced->click();
  Edit(d, "edtusername")->setText("bob");
  Get<QComboBox>(d, "CBxProxy0")->setCurrentIndex(0);  // "A"
  // The same-proxy button copies box 0 into boxes 0 to 9 and leaves box 10 alone; the saved
  // ProxyHttp0 to ProxyHttp9 values match this.
  Click(d, "CBtnSameProxy0");
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Get<QComboBox>(d, QStringLiteral("CBxProxy%1").arg(i))->currentText(), "A");
  EXPECT_EQ(Get<QComboBox>(d, "CBxProxy10")->currentText(), "");
  // A pick can be taken back: emptied, the box leaves its connection's proxy as it is.
  auto* ftp = Get<QComboBox>(d, "CBxProxy11");
  // The box takes "A" and then has its text deleted, which checks that a cleared box counts as no
  // choice rather than as the last pick.
  ftp->setCurrentIndex(0);
  ASSERT_TRUE(ftp->isEditable());
  ftp->lineEdit()->selectAll();
  QTest::keyClick(ftp->lineEdit(), Qt::Key_Delete);
  EXPECT_EQ(ftp->currentText(), "");
  const std::string ftpBefore = store().ReadJobValue(jobs[0], "ProxyFtp1", "<absent>");
  Get<QCheckBox>(d, "ChkSchedule")->click();
  EXPECT_TRUE(Get<QGroupBox>(d, "GboxSchedule")->isEnabled());
  Get<QCheckBox>(d, "CboxSH")->setChecked(true);
  Edit(d, "EdtSHh")->setText("7");
  Edit(d, "EdtSHm")->setText("05");
  // Save clamps this 12 to the UpdSplit maximum, so "10" is stored.
  Edit(d, "edtsplit")->setText("12");  // brought into range
  // A job started meanwhile is passed over.
  engine().rows().SetJobState(store(), jobs[2], kStateLoading);
  const auto runningBefore = Record(jobs[2]);

  Click(d, "btnOK");
  // Every one of the ten connection slots of both stopped jobs gets the user, the proxy and
  // kPlaceholderPassword.
  for (const std::string& j : {jobs[0], jobs[1]}) {
    for (int n = 0; n < 10; ++n) {
      EXPECT_EQ(store().ReadJobValue(j, "username" + std::to_string(n), ""), "bob");
      EXPECT_EQ(store().ReadJobValue(j, "ProxyHttp" + std::to_string(n), ""), "A");
      EXPECT_EQ(store().ReadJobValue(j, "password" + std::to_string(n), ""), kPlaceholderPassword);
    }
    EXPECT_EQ(store().ReadJobValue(j, "split", ""), "10");
    EXPECT_EQ(store().ReadJobValue(j, "ScheduleHangUp", ""), "1");
    EXPECT_EQ(store().ReadJobValue(j, "ScheduleHangUpTime", ""), "7:05");
    EXPECT_EQ(store().ReadJobValue(j, "ScheduleDownload", ""), "0");
  }
  EXPECT_EQ(store().ReadJobValue(jobs[0], "ProxyFtp1", "<absent>"), ftpBefore);
  EXPECT_NE(scheduleBefore, "7:05");
  EXPECT_EQ(Record(jobs[2]), runningBefore);
}

TEST_F(EditJobsTest, SaveToMovesEachPartialFile) {
  // Job a has a local file and a partial .qvd file beside it in downloads; job b was never started
  // and has no local file.
  const std::string a =
      h_.AddJob("http://h/a.zip", 1, 8192,
                {{"LocalFile", h_.downloads() + "/a.zip"}, {"Localfilename", "a.zip"}});
  WriteFile(h_.downloads() + "/a.zip.qvd", "half of a");
  const std::string fresh = h_.AddJob("http://h/b.zip", 1);  // never started
  const std::string target = h_.sandbox().path("new");
  TFrmEditJobs* d = Open({a, fresh});
  Edit(d, "edtdir")->setText(QString::fromStdString(target));
  // Saving with a new folder moves the partial file, stores the folder with a trailing slash and
  // rebuilds LocalFile. The never-started job only gets the new Localpath and keeps an empty
  // LocalFile.
  Click(d, "btnOK");
  EXPECT_FALSE(fs::exists(h_.downloads() + "/a.zip.qvd"));
  EXPECT_EQ(ReadFile(target + "/a.zip.qvd"), "half of a");
  EXPECT_EQ(store().ReadJobValue(a, "Localpath", ""), target + "/");
  EXPECT_EQ(store().ReadJobValue(a, "LocalFile", ""), target + "/a.zip");
  EXPECT_EQ(store().ReadJobValue(fresh, "Localpath", ""), target + "/");
  EXPECT_EQ(store().ReadJobValue(fresh, "LocalFile", ""), "");
}

TEST_F(EditJobsTest, OpensOnlyForSeveralStoppedRows) {
  const std::vector<std::string> jobs = ThreeJobs();
  // The dialog returns null, and so does not open, for a single row, for a selection holding a
  // loading row, and for one holding a done row.
  EXPECT_EQ(Open({jobs[0]}), nullptr);  // one row: the single edit dialog's business
  engine().rows().SetJobState(store(), jobs[1], kStateLoading);
  EXPECT_EQ(Open({jobs[0], jobs[1]}), nullptr);
  engine().rows().SetJobState(store(), jobs[1], kStateDone);
  EXPECT_EQ(Open(jobs), nullptr);
  EXPECT_TRUE(noDialogOpen_);
  const std::string blank = h_.AddJob("http://h/d.zip", 1);
  // The new job's target column is set to spaces only.
  engine().rows().SetRowText(engine().rows().FindRow(store(), blank), kColTarget, "  ");
  // With that row first the dialog refuses; with it second it opens, so the order of the selected
  // rows decides the outcome.
  EXPECT_EQ(Open({blank, jobs[0]}), nullptr);
  EXPECT_NE(Open({jobs[0], blank}), nullptr);
}

}  // namespace
}  // namespace halvoreen
