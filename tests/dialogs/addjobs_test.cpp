/*
 * Drives the batch "add jobs" dialog through its widgets and checks what it writes to the job
 * store and to the engine's row list. The fixture opens the dialog the way the main window does.
 * It records each row index the dialog reports and each close, and holds a QPointer so a test can
 * confirm the dialog object was deleted. Helpers fill the number or letter generator, read the job
 * table's column text and tick boxes, tick host and suffix filter entries, and list the store keys
 * added since a snapshot. The tests cover sequence and list modes, refused input, heading
 * translation and sorting, sliced committing on OK, cancel, and the folder chooser.
 */
#include "dialogs/addjobs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "dialogs/OpenDir.h"
#include "store/jobstate.h"
#include "store/translation.h"
#include "tests/dialogs/jobdialog_fixture.h"

namespace halvoreen {
namespace {

using namespace test;

// Extends the shared job-dialog fixture with the batch dialog's two callbacks: each reported row
// goes to lastRows_, and each close increments closed_.
class AddJobsTest : public JobDialogTest {
 protected:
  // The batch command as the main window runs it.
  TfrmAddJobs* Open(const HandOffTexts& pending = {}) {
    // The first lambda receives a row index and the second runs on close. noDialogOpen_ is passed
    // by address so the dialog can clear it while open and restore it afterwards.
    TfrmAddJobs* d = OpenAddJobsDialog(
        &main_, engine(), pending, &noDialogOpen_, [this](int row) { lastRows_.push_back(row); },
        [this] { ++closed_; });
    // Kept as a QPointer so Ok can check, after deferred deletes are flushed, that the dialog
    // object is gone.
    guard_ = d;
    Activate(d);
    return d;
  }
  // Presses "OK" and waits until the dialog has closed.
  void Ok(TfrmAddJobs* d) {
    Click(d, "btnOK");
    // OK can return before the jobs are written, as the sliced-commit test shows, so this waits on
    // the close callback with a 20000 ms limit.
    ASSERT_TRUE(PumpUntil([this] { return closed_ > 0; }, 20000));
    // deleteLater only takes effect from the event loop; flushing DeferredDelete events here lets
    // the guard become null before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard_.isNull());
  }
  void Generate(TfrmAddJobs* d, const QString& begin, const QString& end, int from, int to,
                int digits) {
    // The radio button is clicked first so that the number boxes, not the letter boxes, are the
    // ones used.
    Click(d, "RbtnDigit");
    Edit(d, "EdtUrlB")->setText(begin);
    Edit(d, "EdtUrlE")->setText(end);
    Get<QSpinBox>(d, "SedtFrom")->setValue(from);
    Get<QSpinBox>(d, "SedtTo")->setValue(to);
    Get<QSpinBox>(d, "SedtDc")->setValue(digits);
    Click(d, "BtnGenerate");
  }
  // The letter counterpart of Generate: the two edits take single characters, such as "x" to "z".
  void Letters(TfrmAddJobs* d, const QString& from, const QString& to) {
    Click(d, "RbtnLetter");
    Edit(d, "EdtFrom")->setText(from);
    Edit(d, "EdtTo")->setText(to);
    Click(d, "BtnGenerate");
  }
  // Reads one column's display text from the table's model in its current row order, so after a
  // header click it reflects the sorted order.
  static QStringList Column(TfrmAddJobs* d, int column) {
    QAbstractItemModel* m = Get<QTableView>(d, "LviewJobs")->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, column).data().toString();
    return out;
  }
  // True for each row whose first-column check state is Qt::Checked; in list mode these ticks
  // decide which rows OK adds.
  static std::vector<bool> RowTicks(TfrmAddJobs* d) {
    QAbstractItemModel* m = Get<QTableView>(d, "LviewJobs")->model();
    std::vector<bool> out;
    for (int r = 0; r < m->rowCount(); ++r)
      out.push_back(m->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    return out;
  }
  // Sets the entry's check state directly, which makes the list emit itemChanged just as a click
  // on the box would, so the dialog's filtering runs.
  static void Tick(TfrmAddJobs* d, const char* list, int entry, bool on) {
    Get<QListWidget>(d, QString::fromLatin1(list))
        ->item(entry)
        ->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  static std::vector<bool> EntryTicks(TfrmAddJobs* d, const char* list) {
    auto* l = Get<QListWidget>(d, QString::fromLatin1(list));
    std::vector<bool> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->checkState() == Qt::Checked);
    return out;
  }
  // Returns the store keys absent from the snapshot before, in the order ListJobs gives them.
  std::vector<std::string> NewJobs(const std::vector<std::string>& before) {
    std::vector<std::string> out;
    for (const std::string& k : store().ListJobs())
      if (std::find(before.begin(), before.end(), k) == before.end()) out.push_back(k);
    return out;
  }

  QPointer<TfrmAddJobs> guard_;
  // One entry per row-callback call; the last entry is expected to be the row of the last job
  // added.
  std::vector<int> lastRows_;
  // Number of close-callback calls; tests reset it to 0 before opening a second dialog.
  int closed_ = 0;
};

// Sequence mode: checks the dialog's opening state, generates 8 rows of which 3 are new, then
// checks each stored job's fields and stopped row, and that the main window is re-enabled.
TEST_F(AddJobsTest, SequenceModeGeneratesAndOkAddsStoppedJobs) {
  Setting("DownloadDir", h_.sandbox().path("batch"));  // no "/" at the end
  Setting("MaxSplit", "3");
  h_.SetSetting("ProxyList", "A", "1.1.1.1:1@HTTP(^)[11]");
  Setting("HttpProxyDefault", "A");
  // A job for img010 already exists, so that generated address is skipped as a duplicate.
  const std::string existing = h_.AddJob("http://h/img010.jpg", 1);
  const std::vector<std::string> before = store().ListJobs();

  TfrmAddJobs* d = Open();
  EXPECT_EQ(d->windowTitle(), "Add batch jobs");
  EXPECT_TRUE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(d->listMode());
  // While the dialog is open, the flag is cleared and the main window is disabled; both are
  // restored after OK.
  EXPECT_FALSE(noDialogOpen_);
  EXPECT_FALSE(main_.isEnabled());
  EXPECT_TRUE(Get<QListWidget>(d, "LviewUrlServer")->isHidden());
  EXPECT_TRUE(Get<QListWidget>(d, "LviewUrlSuffix")->isHidden());
  EXPECT_EQ(Get<QTabWidget>(d, "PctlAddJobs")->currentWidget()->objectName(), "TshtNormal");
  EXPECT_EQ(Text(d, "EdtdownloadDir"), QString::fromStdString(h_.sandbox().path("batch")));
  EXPECT_TRUE(Edit(d, "EdtUrlB")->hasFocus());
  // Proxy boxes start from the defaults: box 4 shows proxy "A", while box 14 has no default and
  // shows "Direct Connection".
  EXPECT_EQ(Get<QComboBox>(d, "CBxProxy4")->currentText(), "A");
  EXPECT_EQ(Get<QComboBox>(d, "CBxProxy14")->currentText(), "Direct Connection");
  auto* jobs = Get<QTableView>(d, "LviewJobs");
  EXPECT_EQ(jobs->model()->columnCount(), 1);
  EXPECT_EQ(jobs->model()->headerData(0, Qt::Horizontal).toString(), "URL");
  EXPECT_EQ(jobs->columnWidth(0), 600);

  Generate(d, "http://h/img", ".jpg", 8, 11, 3);
  EXPECT_EQ(Column(d, 0), (QStringList{"http://h/img008.jpg", "http://h/img009.jpg",
                                       "http://h/img010.jpg", "http://h/img011.jpg"}));
  // Generating again appends rather than replaces, so the table holds 8 rows and every address
  // appears twice.
  Generate(d, "http://h/img", ".jpg", 8, 11, 3);  // appended again
  EXPECT_EQ(Column(d, 0).size(), 8);
  // An editable proxy box keeps a typed name, and "S" gives it to the whole column.
  Get<QComboBox>(d, "CBxProxy12")->setEditText("typed-ftp");
  Click(d, "CBtnSameProxy12");
  EXPECT_TRUE(messages_.empty());

  Ok(d);
  // 010 is a job already; the second four repeat the first: keys follow the row index.
  const std::vector<std::string> added = NewJobs(before);
  // Of the 8 rows, row 2 (010) exists already and rows 4 to 7 repeat rows 0 to 3, so only rows 0,
  // 1 and 3 become jobs, which is why the indexes 1 and 3 are passed to BatchJobKey.
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(BatchJobKey(added[0], 1), added[1]);
  EXPECT_EQ(BatchJobKey(added[0], 3), added[2]);
  EXPECT_EQ(store().ReadJobValue(added[2], "URL", ""), "http://h/img011.jpg");
  EXPECT_EQ(store().ReadJobValue(existing, "URL", ""), "http://h/img010.jpg");
  for (const std::string& key : added) {
    // Localpath is the download folder setting with "/" appended.
    EXPECT_EQ(store().ReadJobValue(key, "Localpath", ""), h_.sandbox().path("batch") + "/");
    EXPECT_EQ(store().ReadJobValue(key, "split", ""), "3");
    // The "?" default tells a stored empty note apart from a missing one.
    EXPECT_EQ(store().ReadJobValue(key, "note", "?"), "");
    // Every added job gets the same proxy choices, including the typed name spread by the "S"
    // button.
    EXPECT_EQ(store().ReadJobValue(key, "ProxyHttp9", ""), "A");
    EXPECT_EQ(store().ReadJobValue(key, "ProxyFtp3", ""), "typed-ftp");
    EXPECT_EQ(store().ReadJobValue(key, "HttpReferer", "?"), "");
    // Each new job also has a row in the engine's list, and that row starts in the stopped state.
    const int row = engine().rows().FindRow(store(), key);
    ASSERT_GE(row, 0);
    EXPECT_EQ(engine().rows().Rows()[row].state, kStateStop);
  }
  ASSERT_FALSE(lastRows_.empty());
  // The row callback's last call names the row of the last added job.
  EXPECT_EQ(lastRows_.back(), engine().rows().FindRow(store(), added.back()));
  EXPECT_TRUE(noDialogOpen_);
  EXPECT_TRUE(main_.isEnabled());
}

// Each refused begin/end pair shows exactly one "Error" message and adds no row; reversed or empty
// ranges add nothing and show no message.
TEST_F(AddJobsTest, GenerateRefusesBadBeginAndEndAndIgnoresEmptyRanges) {
  h_.AddJob("http://h/taken.zip", 1);
  TfrmAddJobs* d = Open();
  struct Case {
    QString begin, end;
    QString message;
  };
  // The refusals include a begin ending in a folder, an existing job's address (also with spaces
  // around it) and an upper-case scheme.
  const Case refused[] = {{"http://h/dir/", "", "Bad target URL"},
                          {"http://h/taken", ".zip", "Duplicate URL"},
                          {" http://h/taken ", " .zip ", "Duplicate URL"},  // tested trimmed
                          {"qvd://00AA", "", "Bad target URL"},
                          {"HTTP://h/a", ".jpg", "Bad target URL"}};
  for (const Case& c : refused) {
    messages_.clear();
    // Range 1 to 3 with no padding; a refusal happens before any row is made, so the column stays
    // empty in every case.
    Generate(d, c.begin, c.end, 1, 3, 0);
    ASSERT_EQ(messages_.size(), 1u) << c.begin.toStdString();
    EXPECT_EQ(messages_[0].caption, "Error");
    EXPECT_EQ(messages_[0].text, c.message);
    EXPECT_TRUE(Column(d, 0).isEmpty());
  }
  messages_.clear();
  // 100 to 99 is reversed and adds nothing; 5 to 5 adds the single row "n5.txt", unpadded because
  // digits is 0.
  Generate(d, "http://h/n", ".txt", 100, 99, 0);
  Generate(d, "http://h/n", ".txt", 5, 5, 0);
  EXPECT_EQ(Column(d, 0), QStringList{"http://h/n5.txt"});
  // Letter mode shows the letter boxes instead of the number boxes.
  Letters(d, "x", "z");
  EXPECT_FALSE(Edit(d, "EdtFrom")->isHidden());
  EXPECT_TRUE(Get<QSpinBox>(d, "SedtDc")->isHidden());
  // The reversed run z to x and the run with an empty start add nothing, so only x, y and z from
  // the first letter run follow n5.
  Letters(d, "z", "x");
  Letters(d, "", "z");
  EXPECT_EQ(Column(d, 0), (QStringList{"http://h/n5.txt", "http://h/nx.txt", "http://h/ny.txt",
                                       "http://h/nz.txt"}));
  EXPECT_TRUE(messages_.empty());
  // Clear empties the table, and switching back to digits swaps which boxes are hidden.
  Click(d, "BtnClear");
  EXPECT_TRUE(Column(d, 0).isEmpty());
  Click(d, "RbtnDigit");
  EXPECT_TRUE(Edit(d, "EdtFrom")->isHidden());
  EXPECT_FALSE(Get<QSpinBox>(d, "SedtDc")->isHidden());
}

// List mode: the hand-off fills the table with file names, comments and URLs, the host and suffix
// lists drive the row ticks, and OK adds only ticked rows, each with the hand-off referer.
TEST_F(AddJobsTest, ListModeFiltersAndAddsTheTickedRows) {
  HandOffTexts pending;
  pending.PendingBatchUrls = {"http://a.example/one.zip", "http://a.example/two.iso",
                              "http://b.example/three.zip", "http://b.example/setup.backup"};
  pending.PendingBatchComments = {"first", "second", "third", "fourth"};
  pending.PendingBatchReferer = "http://ref.example/page";
  pending.BatchListMode = true;
  TfrmAddJobs* d = Open(pending);
  EXPECT_TRUE(d->listMode());
  EXPECT_TRUE(Get<QGroupBox>(d, "GboxUrl")->isHidden());
  auto* hosts = Get<QListWidget>(d, "LviewUrlServer");
  auto* suffixes = Get<QListWidget>(d, "LviewUrlSuffix");
  EXPECT_FALSE(hosts->isHidden());
  EXPECT_FALSE(suffixes->isHidden());
  auto* jobs = Get<QTableView>(d, "LviewJobs");
  // The host list stands where the URL group stood, the job list just right of it.
  EXPECT_LT(hosts->geometry().right(), jobs->geometry().left());
  EXPECT_LT(jobs->geometry().right(), suffixes->geometry().left());
  QStringList headings;
  for (int c = 0; c < jobs->model()->columnCount(); ++c)
    headings << jobs->model()->headerData(c, Qt::Horizontal).toString();
  // List mode shows five columns in place of sequence mode's single URL column, and its first
  // column is 160 wide.
  EXPECT_EQ(headings, (QStringList{"File", "Suffixes", "Comment", "All Host", "URL"}));
  EXPECT_EQ(jobs->columnWidth(0), 160);
  EXPECT_EQ(Column(d, 0), (QStringList{"one.zip", "two.iso", "three.zip", "setup.backup"}));
  EXPECT_EQ(Column(d, 2), (QStringList{"first", "second", "third", "fourth"}));
  // Three entries: "All Host" followed by the two hosts that appear in the URLs.
  EXPECT_EQ(hosts->count(), 3);
  EXPECT_EQ(hosts->item(0)->text(), "All Host");
  EXPECT_EQ(suffixes->item(0)->text(), "All Suffix");
  EXPECT_EQ(RowTicks(d), std::vector<bool>(4, false));

  Tick(d, "LviewUrlServer", 0, true);  // "All Host" ticks every host
  EXPECT_EQ(EntryTicks(d, "LviewUrlServer"), std::vector<bool>(3, true));
  Tick(d, "LviewUrlSuffix", 1, true);  // zip
  // With every host and the zip suffix ticked, the rows one.zip and three.zip are ticked.
  EXPECT_EQ(RowTicks(d), (std::vector<bool>{true, false, true, false}));
  Tick(d, "LviewUrlServer", 2, false);  // b.example
  // Unticking b.example also unticks "All Host", and three.zip, which is on that host, loses its
  // tick.
  EXPECT_EQ(EntryTicks(d, "LviewUrlServer"), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(RowTicks(d), (std::vector<bool>{true, false, false, false}));
  // A tick by hand on a row counts at "OK".
  jobs->model()->setData(jobs->model()->index(3, 0), Qt::Checked, Qt::CheckStateRole);

  // Rows 0 and 3 are ticked at this point, so two jobs are added and the summary reports 2 added
  // and 0 duplicates.
  Ok(d);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Jobs added: 2\nAddresses skipped as duplicates: 0");
  const std::vector<std::string> keys = store().ListJobs();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(store().ReadJobValue(keys[0], "URL", ""), "http://a.example/one.zip");
  EXPECT_EQ(store().ReadJobValue(keys[0], "note", ""), "first");
  EXPECT_EQ(store().ReadJobValue(keys[0], "HttpReferer", ""), "http://ref.example/page");
  EXPECT_EQ(store().ReadJobValue(keys[1], "URL", ""), "http://b.example/setup.backup");
  // The second job's key is derived from the first key and the row index 3.
  EXPECT_EQ(BatchJobKey(keys[0], 3), keys[1]);
}

// OK with no row ticked shows a message and leaves the dialog open and enabled; cancel then closes
// it, and with no URLs at all, OK just closes.
TEST_F(AddJobsTest, ListModeWithNothingTickedAddsNothingAndSaysSo) {
  HandOffTexts pending;
  pending.PendingBatchUrls = {"http://a.example/one.zip"};
  pending.PendingBatchComments = {""};
  pending.BatchListMode = true;
  TfrmAddJobs* d = Open(pending);
  Click(d, "btnOK");
  // A short pump gives any queued close a chance to run, so the checks below show that none was
  // queued.
  PumpFor(20);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "No address is ticked: nothing to add");
  EXPECT_TRUE(guard_ && d->isVisible() && d->isEnabled());
  EXPECT_TRUE(store().ListJobs().empty());
  EXPECT_TRUE(lastRows_.empty());
  Click(d, "btncancel");
  ASSERT_TRUE(PumpUntil([this] { return closed_ > 0; }));
  // An empty hand-off gives an empty list; "OK" just closes.
  pending.PendingBatchUrls.clear();
  closed_ = 0;
  Ok(Open(pending));
  EXPECT_EQ(closed_, 1);
}

// Of the ticked rows 0, 1, 2 and 4: one.zip exists already and row 2 repeats row 1, giving 2
// duplicates; row 4 is the one counted as unusable, so only two.zip is added.
TEST_F(AddJobsTest, ListModeSaysHowManyJobsWereAddedAndWhatWasSkipped) {
  h_.AddJob("http://a.example/one.zip", 1);
  HandOffTexts pending;
  pending.PendingBatchUrls = {"http://a.example/one.zip", "http://a.example/two.zip",
                              "http://a.example/two.zip", "http://a.example/three.zip",
                              "http://c.example"};
  pending.PendingBatchComments.assign(5, "");
  pending.BatchListMode = true;
  TfrmAddJobs* d = Open(pending);
  QAbstractItemModel* m = Get<QTableView>(d, "LviewJobs")->model();
  // Row 3 stays unticked, so three.zip is never considered.
  for (int r : {0, 1, 2, 4}) m->setData(m->index(r, 0), Qt::Checked, Qt::CheckStateRole);
  Ok(d);
  EXPECT_EQ(store().ListJobs().size(), 2u);
  ASSERT_EQ(messages_.size(), 1u);
  // The unusable-address line appears in this summary, where that count is nonzero, but not in the
  // earlier one.
  EXPECT_EQ(messages_[0].caption, "Import List");
  EXPECT_EQ(messages_[0].text,
            "Jobs added: 1\nAddresses skipped as duplicates: 2\nAddresses that cannot be used: 1");
}

// The URL heading goes through the program translator when the dialog opens; the test loads a
// German table in which URL maps to "Adresse".
TEST_F(AddJobsTest, TheSequenceListsHeadingIsTranslated) {
  ProgramTranslator().LoadFromText("[German_CHARSET]\nURL=Adresse\n");
  ProgramTranslator().SetCurrentLanguage("German_CHARSET");
  TfrmAddJobs* d = Open();
  const QString heading =
      Get<QTableView>(d, "LviewJobs")->model()->headerData(0, Qt::Horizontal).toString();
  // The translator is reset before the check, so a failed expectation cannot leave German active
  // for later tests.
  ProgramTranslator().LoadFromText("");
  ProgramTranslator().SetCurrentLanguage("English");
  EXPECT_EQ(heading, "Adresse");
}

// Header clicks drive the engine's shared sort state. From a default state the first click sorts
// ascending as text, so "10" comes before "8"; a second click reverses the order.
TEST_F(AddJobsTest, HeadingsSortWithTheJobListsSortState) {
  TfrmAddJobs* d = Open();
  Generate(d, "http://h/", ".zip", 8, 11, 0);
  SortState& shared = engine().rows().sortState();
  // Resets the shared state so the direction of the first click is known.
  shared = SortState{};
  // Emitting the header's signal directly runs the same slot that a mouse click on section 0
  // would.
  Get<QTableView>(d, "LviewJobs")->horizontalHeader()->sectionClicked(0);
  EXPECT_TRUE(shared.ascending);
  EXPECT_EQ(Column(d, 0), (QStringList{"http://h/10.zip", "http://h/11.zip", "http://h/8.zip",
                                       "http://h/9.zip"}));
  // Calling the slot directly toggles to descending order, which puts "9.zip" first.
  d->LviewJobsColumnClick(0);
  EXPECT_FALSE(shared.ascending);
  EXPECT_EQ(Column(d, 0).front(), "http://h/9.zip");
}

// 500 generated rows are added over several event-loop turns while a progress bar advances; cancel
// on a second dialog closes it at once and adds nothing.
TEST_F(AddJobsTest, OkWorksInSlicesAndCancelDoesNothing) {
  TfrmAddJobs* d = Open();
  Generate(d, "http://h/f", ".bin", 1, 500, 3);
  Click(d, "btnOK");
  // "OK" returns at once; the rows are added while the event loop runs.
  EXPECT_TRUE(d->committing());
  EXPECT_FALSE(d->isEnabled());
  // Fewer than 500 jobs exist right after the click, because the work is split across later loop
  // turns.
  EXPECT_LT(store().ListJobs().size(), 500u);
  auto* bar = Get<QProgressBar>(d, "PbarAddJobs");
  // The bar runs from 0 to rows minus one, so 499 for 500 rows, and its last value is 499.
  EXPECT_EQ(bar->maximum(), 499);
  int lastValue = -1;
  QObject::connect(bar, &QProgressBar::valueChanged, [&lastValue](int v) { lastValue = v; });
  ASSERT_TRUE(PumpUntil([&] { return closed_ > 0; }));
  EXPECT_EQ(lastValue, 499);
  EXPECT_EQ(store().ListJobs().size(), 500u);

  closed_ = 0;
  TfrmAddJobs* again = Open();
  Generate(again, "http://h/g", ".bin", 1, 3, 0);
  Click(again, "btncancel");
  // Cancel calls the close callback synchronously, with no pumping needed.
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(store().ListJobs().size(), 500u);
  EXPECT_TRUE(noDialogOpen_);
}

// The chooser is modal, so a zero-delay timer queued before the click finds it inside the modal
// loop, sets the folder and accepts. The folder comes back with "/" added, while the batch dialog
// stays open and the main window stays disabled.
TEST_F(AddJobsTest, TheFolderButtonOpensTheChooserAndTheFolderEndsInASlash) {
  const std::string target = h_.downloads();  // no "/" at the end
  TfrmAddJobs* d = Open();
  QTimer::singleShot(0, [target] {
    PumpUntil(
        [] { return qobject_cast<TFrmOpenDir*>(QApplication::activeModalWidget()) != nullptr; },
        5000);
    auto* chooser = qobject_cast<TFrmOpenDir*>(QApplication::activeModalWidget());
    // Gives up if no modal chooser appeared within 5000 ms.
    if (!chooser) return;
    chooser->CBoxDir->setEditText(QString::fromStdString(target));
    chooser->btnOK->click();
  });
  Click(d, "BedtOpenDir");
  EXPECT_EQ(Text(d, "EdtdownloadDir").toStdString(), target + "/");
  EXPECT_FALSE(main_.isEnabled());
  EXPECT_FALSE(noDialogOpen_);
}

}  // namespace
}  // namespace halvoreen
