// The command table of the main window: enabled states by the selected job's state, the
// toolbar's twins, the job-list pop-up, delete, copy URL and the histogram toggle.
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <array>
#include <atomic>
#include <filesystem>

#include "app/commandstates.h"
#include "store/settings.h"
#include "tests/app/mainwindow_fixture.h"
#include "views/logstore.h"
#include "views/qt/histogrampanel.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistview.h"
#include "views/qt/localecompare.h"

namespace halvoreen {
namespace {

using namespace test;

class CommandsTest : public MainWindowTest {};

TEST_F(CommandsTest, SelectedRowStateDecidesTheJobCommands) {
  Open();
  // One case per state: whether Start, Stop, Edit, Delete and the corrupted-zip fix are enabled
  // when only that row is selected.
  struct Case {
    int state;
    bool start, stop, edit, del, zip;
  };
  // Start and Edit are enabled only for a stopped row, Stop for loading and waiting rows, Delete
  // for stopped, paused and done rows, and the zip fix only for a done row.
  const Case cases[] = {{kStateStop, true, false, true, true, false},
                        {kStateLoading, false, true, false, false, false},
                        {kStatePause, false, false, false, true, false},
                        {kStateWait, false, true, false, false, false},
                        {kStateDone, false, false, false, true, true}};
  std::vector<std::string> keys;
  for (const Case& c : cases) {
    // Each address ends with the state's number, so every job is distinct, and its state is then
    // set directly in the row table.
    keys.push_back(AddJob("http://127.0.0.1:1/f" + std::to_string(c.state)));
    engine().rows().SetJobState(engine().store(), keys.back(), c.state);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    w().jobList()->SelectRow(Row(keys[i]));
    // The state is streamed into each failure message to name the failing case.
    EXPECT_EQ(Enabled("MmenuStart"), c.start) << c.state;
    EXPECT_EQ(Enabled("MmenuStop"), c.stop) << c.state;
    EXPECT_EQ(Enabled("MmenuEdit"), c.edit) << c.state;
    EXPECT_EQ(Enabled("MmenuDelete"), c.del) << c.state;
    EXPECT_EQ(Enabled("MenuFixCorruptedZip"), c.zip) << c.state;
    // Each toolbar button must match its menu twin.
    EXPECT_EQ(ButtonEnabled("TBtnDownloadStart"), c.start) << c.state;
    EXPECT_EQ(ButtonEnabled("TBtnDownloadEnd"), c.stop) << c.state;
    EXPECT_EQ(ButtonEnabled("TBtnEditJob"), c.edit) << c.state;
    EXPECT_EQ(ButtonEnabled("TBtnDeleteJob"), c.del) << c.state;
    EXPECT_TRUE(ButtonEnabled("TBtnAddJob"));
    EXPECT_TRUE(ButtonEnabled("TBtnExit"));
    // The window must agree with the pure table that CommandStatesFor gives for the same state.
    const CommandStates table = CommandStatesFor(c.state);
    EXPECT_EQ(table, (CommandStates{c.start, c.stop, c.edit, c.del, c.zip}));
  }
  // A refresh for a row that is not selected changes nothing but the zip entry.
  w().RefreshCommands(keys[0], false);
  // The selection is still the done row, so Delete stays enabled.
  EXPECT_TRUE(Enabled("MmenuDelete"));
  // Forced, it decides whatever the selection.
  w().RefreshCommands(keys[1], true);
  // keys[1] is loading: Stop turns on and Delete off, though the done row is the one selected.
  EXPECT_TRUE(Enabled("MmenuStop"));
  EXPECT_FALSE(Enabled("MmenuDelete"));
}

TEST_F(CommandsTest, PopupOverNothingClearsThePanesAndCopiesItsTwins) {
  Open();
  const std::string a = AddJob("http://127.0.0.1:1/a.bin");
  w().jobList()->SelectRow(Row(a));
  EXPECT_EQ(w().CurrentJob(), a);
  EXPECT_EQ(w().infoPane()->ValueAt(0), "http://127.0.0.1:1/a.bin");
  w().jobList()->clearSelection();
  // The pop-up with no row under it empties both the job on view and the info pane.
  w().pMenuFileListPopup(QPoint(), false);
  EXPECT_EQ(w().CurrentJob(), "");
  EXPECT_EQ(w().infoPane()->ValueAt(0), "");
  for (const char* entry : {"pMenuStart", "pMenuStop", "pMenuEdit", "pMenuDelete", "pMenuFixZip"})
    EXPECT_FALSE(w().action(QString::fromUtf8(entry))->isEnabled()) << entry;
  // The pop-up's entries take their captions from the main menu's entries.
  EXPECT_EQ(w().action("pMenuStart")->text(), w().action("MmenuStart")->text());
  // Add keeps its own caption and stays enabled, since it needs no selected row.
  EXPECT_EQ(w().action("pMenuAdd")->text(), "&Add");
  EXPECT_TRUE(w().action("pMenuAdd")->isEnabled());
}

TEST_F(CommandsTest, CtrlClickDeselectingKeepsThePanes) {
  Open();
  const std::string a = AddJob("http://127.0.0.1:1/a.bin");
  w().jobList()->SelectRow(Row(a));
  w().jobList()->clearSelection();  // as Ctrl+click on the only selected row does
  // Events are pumped so that any queued selection signal is handled before the checks. The job on
  // view and its info must stay.
  PumpFor(10);
  EXPECT_EQ(w().CurrentJob(), a);
  EXPECT_EQ(w().infoPane()->ValueAt(0), "http://127.0.0.1:1/a.bin");
}

TEST_F(CommandsTest, StopOnAWaitingRowShowsStopAtOnce) {
  Open();
  const std::string a = AddJob("http://127.0.0.1:1/a.bin");
  engine().rows().SetJobState(engine().store(), a, kStateWait);
  w().jobList()->SelectRow(Row(a));
  // Stop on a waiting row changes its state without a scheduler tick, and Start becomes available
  // at once.
  w().MmenuStopClick();
  EXPECT_EQ(State(a), kStateStop);
  EXPECT_TRUE(Enabled("MmenuStart"));
}

TEST_F(CommandsTest, AWaitingJobCanBeStoppedAcrossSchedulerTicks) {
  Open();
  int minute = 12 * 60;
  // The scheduler's clock is set by the test to noon and moves one minute per tick.
  engine().minuteOfDay = [&minute] { return minute; };
  // Every job slot busy: the queue is full, so each tick picks the waiting job, finds no slot
  // and puts it back to "Wait".
  for (int s = 0; s < kJobSlots; ++s) engine().slots().job(s).SlotBusy = true;
  const std::string a = AddJob("http://127.0.0.1:1/a.bin");
  const int row = Row(a);
  // As "Download immediately" does: the new row is selected and shown, then it waits.
  w().jobList()->SelectRow(row);
  // ShowJobDetails makes the row the job on view before its state turns to Wait.
  w().ShowJobDetails(row);
  engine().SetJobState(a, kStateWait);
  PumpFor(10);
  // The commands the window must show for a lone waiting row.
  const CommandStates wait = CommandStatesFor(kStateWait);
  auto shown = [&] {
    return CommandStates{Enabled("MmenuStart"), Enabled("MmenuStop"), Enabled("MmenuEdit"),
                         Enabled("MmenuDelete"), Enabled("MenuFixCorruptedZip")};
  };
  EXPECT_EQ(shown(), wait);
  for (int tick = 0; tick < 3; ++tick) {
    // Each tick runs the scheduler by hand. The row must still be Wait afterwards, with unchanged
    // commands, and the ASSERT stops the loop at the first tick that breaks this.
    w().TimerJobScheduleTimer();
    minute += 1;
    PumpFor(10);
    ASSERT_EQ(State(a), kStateWait) << tick;
    EXPECT_EQ(shown(), wait) << tick;
    EXPECT_TRUE(ButtonEnabled("TBtnDownloadEnd")) << tick;
  }
  w().MmenuStopClick();
  EXPECT_EQ(State(a), kStateStop);
  EXPECT_EQ(shown(), CommandStatesFor(kStateStop));
  // The busy flags are set back so the slots are free again.
  for (int s = 0; s < kJobSlots; ++s) engine().slots().job(s).SlotBusy = false;
}

TEST_F(CommandsTest, CommandsFollowEveryRowOfTheSelection) {
  Open();
  std::vector<std::string> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(AddJob("http://127.0.0.1:1/m" + std::to_string(i)));
  // The rows are now two stopped, one done and one waiting.
  engine().rows().SetJobState(engine().store(), keys[2], kStateDone);
  engine().rows().SetJobState(engine().store(), keys[3], kStateWait);
  // Select All from no selection at all.
  w().jobList()->clearSelection();
  PumpFor(10);
  EXPECT_FALSE(Enabled("MmenuStart"));
  // Select All must refresh the commands even when nothing was selected before.
  w().MmenuSelectAllClick();
  PumpFor(10);
  EXPECT_TRUE(Enabled("MmenuStart"));   // two stopped rows
  EXPECT_TRUE(Enabled("MmenuStop"));    // a waiting row
  EXPECT_TRUE(Enabled("MmenuDelete"));  // stopped and done rows
  EXPECT_FALSE(Enabled("MmenuEdit"));   // not all stopped
  EXPECT_FALSE(Enabled("MenuFixCorruptedZip"));
  EXPECT_TRUE(ButtonEnabled("TBtnDownloadStart"));
  EXPECT_TRUE(ButtonEnabled("TBtnDeleteJob"));
  // A forced refresh of one selected row keeps the whole selection's commands.
  w().RefreshCommands(keys[2], true);
  EXPECT_TRUE(Enabled("MmenuStart"));

  // Stop acts on the waiting row, and the commands follow at once.
  w().MmenuStopClick();
  PumpFor(10);
  EXPECT_EQ(State(keys[3]), kStateStop);
  // No waiting or loading row is left, so Stop is off.
  EXPECT_FALSE(Enabled("MmenuStop"));
  // Delete takes the rows the table lets go and leaves a waiting one.
  engine().rows().SetJobState(engine().store(), keys[3], kStateWait);
  std::string shownText;
  // The confirmation is replaced: it records the text and keeps partial files.
  w().confirmDelete = [&](std::string& text, bool& deleteFiles) {
    shownText = text;
    deleteFiles = false;
  };
  w().MmenuDeleteClick();
  // The box text is two line ends and then the address of each row that can be deleted. The
  // waiting row is not among them.
  EXPECT_EQ(shownText,
            "\r\n\r\nhttp://127.0.0.1:1/m0\r\nhttp://127.0.0.1:1/m1\r\nhttp://127.0.0.1:1/m2\r\n");
  // One row is left, the waiting one, and it is still in the store.
  EXPECT_EQ(engine().rows().RowCount(), 1);
  EXPECT_TRUE(engine().store().HasJob(keys[3]));

  // Two stopped rows: the batch edit is offered.
  const std::string e = AddJob("http://127.0.0.1:1/e"), f = AddJob("http://127.0.0.1:1/f");
  w().jobList()->SelectRow(Row(e));
  // Adds f to e's selection without clearing it.
  w().jobList()->selectionModel()->select(w().jobList()->model()->index(Row(f), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  PumpFor(10);
  EXPECT_TRUE(Enabled("MmenuEdit"));
  EXPECT_TRUE(Enabled("MmenuStart"));
  EXPECT_FALSE(Enabled("MmenuStop"));
}

// CommandStatesForSelection merges the states of the rows. In these cases, Start and Delete are
// enabled if any row allows them, and Stop if any row is loading or waiting. Edit needs every row
// stopped, and the zip fix appears only for a lone done row. An empty selection enables nothing.
TEST(CommandStatesForSelection, Table) {
  struct Case {
    std::vector<int> states;
    CommandStates want;
  };
  const Case cases[] = {
      {{}, {}},
      {{kStateDone}, CommandStatesFor(kStateDone)},
      {{kStateStop, kStateStop}, {true, false, true, true, false}},
      {{kStateStop, kStateLoading}, {true, true, false, true, false}},
      {{kStateLoading, kStateWait}, {false, true, false, false, false}},
      {{kStatePause, kStateDone}, {false, false, false, true, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandStatesForSelection(c.states), c.want) << c.states.size();
}

TEST_F(CommandsTest, DeleteRemovesSelectedJobsAndPartialFilesOnlyWhenAsked) {
  Open();
  // A partial file is the local file's name with .qvd added.
  std::filesystem::create_directories(sandbox_.path("downloads"));
  const std::string a =
      AddJob("http://127.0.0.1:1/a.bin", 1, {{"LocalFile", sandbox_.path("downloads/a.bin")}});
  const std::string b =
      AddJob("http://127.0.0.1:1/b.bin", 1, {{"LocalFile", sandbox_.path("downloads/b.bin")}});
  const std::string c =
      AddJob("http://127.0.0.1:1/c.bin", 1, {{"LocalFile", sandbox_.path("downloads/c.bin")}});
  for (const char* f : {"a.bin.qvd", "b.bin.qvd", "c.bin.qvd"})
    WriteFile(sandbox_.path(std::string("downloads/") + f), "x");

  std::string shown;
  w().confirmDelete = [&](std::string& text, bool& deleteFiles) {
    shown = text;
    deleteFiles = false;
  };
  w().jobList()->SelectRow(Row(a));
  w().jobList()->selectionModel()->select(w().jobList()->model()->index(Row(b), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w().MmenuDeleteClick();
  // The box text is two line ends, followed by each selected address with CR LF.
  EXPECT_EQ(shown, "\r\n\r\nhttp://127.0.0.1:1/a.bin\r\nhttp://127.0.0.1:1/b.bin\r\n");
  EXPECT_FALSE(engine().store().HasJob(a));
  EXPECT_FALSE(engine().store().HasJob(b));
  EXPECT_EQ(engine().rows().RowCount(), 1);
  // With deleteFiles false, the partial file stays.
  EXPECT_TRUE(std::filesystem::exists(sandbox_.path("downloads/a.bin.qvd")));
  EXPECT_EQ(w().CurrentJob(), "");  // the job on view went with them

  // Cancel keeps everything; OK with the box ticked takes the partial file too.
  w().confirmDelete = [](std::string& text, bool&) { text.clear(); };
  w().jobList()->SelectRow(Row(c));
  w().MmenuDeleteClick();
  EXPECT_TRUE(engine().store().HasJob(c));
  // c is still selected, so the next delete asks again and now also removes its partial file.
  w().confirmDelete = [](std::string&, bool& deleteFiles) { deleteFiles = true; };
  w().MmenuDeleteClick();
  EXPECT_FALSE(engine().store().HasJob(c));
  EXPECT_FALSE(std::filesystem::exists(sandbox_.path("downloads/c.bin.qvd")));
  // A freed view slot is taken by the next job.
  const std::string d = AddJob("http://127.0.0.1:1/d.bin");
  // The deleted jobs' view slots are free, so the new job gets slot 0.
  EXPECT_EQ(engine().store().ReadJobValue(d, "LogoNum", ""), "0");
}

TEST_F(CommandsTest, NavigationKeysMoveTheSelectionThroughTheJobList) {
  Open();
  // After Open, the job list has the keyboard focus.
  EXPECT_EQ(QApplication::focusWidget(), w().jobList());
  std::vector<std::string> jobs;
  // With 60 rows, a page moves by more than one row.
  for (int i = 0; i < 60; ++i) jobs.push_back(AddJob("http://127.0.0.1:1/k" + std::to_string(i)));
  JobListView* list = w().jobList();
  list->setFocus();
  list->SelectRow(5);
  auto selected = [&] { return list->SelectedRows(); };
  QTest::keyClick(list, Qt::Key_End);
  EXPECT_EQ(selected(), std::vector<int>{59});
  QTest::keyClick(list, Qt::Key_Home);
  EXPECT_EQ(selected(), std::vector<int>{0});
  QTest::keyClick(list, Qt::Key_PageDown);
  ASSERT_EQ(selected().size(), 1u);
  // Page Down from row 0 must land past row 1.
  EXPECT_GT(selected()[0], 1);
  const int down = selected()[0];
  QTest::keyClick(list, Qt::Key_PageUp);
  ASSERT_EQ(selected().size(), 1u);
  EXPECT_LT(selected()[0], down);
  // The job on view follows the keys.
  QTest::keyClick(list, Qt::Key_End);
  PumpFor(20);
  EXPECT_EQ(w().CurrentJob(), jobs.back());
}

TEST_F(CommandsTest, CopyUrlAndSelectAll) {
  Open();
  AddJob("http://127.0.0.1:1/a.bin");
  const std::string b = AddJob("http://127.0.0.1:1/b.bin");
  w().jobList()->SelectRow(Row(b));
  // Copies the selected row's address to the clipboard.
  w().pMenuFileListCopyURLClick();
  EXPECT_EQ(QApplication::clipboard()->text(), "http://127.0.0.1:1/b.bin");
  w().MmenuSelectAllClick();
  // Both rows end up selected, not only the one that was already selected.
  EXPECT_EQ(w().jobList()->SelectedRows().size(), 2u);
}

TEST_F(CommandsTest, HistogramBarToggleIsWrittenAtOnce) {
  Open();
  // The settings file in the sandbox, read back directly to prove that each toggle is written at
  // once.
  const std::string ini = sandbox_.path("Halvoreen.ini");
  EXPECT_TRUE(w().action("MmenuHistogramBar")->isChecked());
  w().MmenuHistogramBarClick();
  EXPECT_FALSE(w().histogram()->isVisible());
  EXPECT_FALSE(w().action("MmenuHistogramBar")->isChecked());
  // Unchecking hides the bar and writes 0 straight away.
  EXPECT_EQ(ReadSetting(ini, "BaseOption", "HistogramBar", ""), "0");
  w().MmenuHistogramBarClick();
  EXPECT_TRUE(w().histogram()->isVisible());
  EXPECT_EQ(ReadSetting(ini, "BaseOption", "HistogramBar", ""), "1");
}

TEST_F(CommandsTest, SortsFiguresAsNumbersTextsAsTextsAndShowsTheArrow) {
  Open();
  // Per row: target, size, ratio, bps, time left.
  const std::vector<std::array<const char*, 5>> rows = {
      {"http://h/b", "100,000,000", "5%", "900", "01:00:00"},
      {"http://h/a", "20,000,000", "50%", "", "00:09:59"},
      {"http://h/c", "3,000,000", "100%", "12,000", ""},
      {"http://h/d", "", "0%", "1,000,000", "10:00:00"}};
  std::vector<std::string> keys;
  for (const auto& r : rows) {
    keys.push_back(AddJob(r[0]));
    // The second row is done (its state set first: an end empties the speed and time left).
    if (keys.size() == 2) engine().rows().SetJobState(engine().store(), keys[1], kStateDone);
    for (int c = 1; c < 5; ++c)
      engine().rows().SetRowText(Row(keys.back()), static_cast<JobColumn>(c), r[c]);
  }
  w().jobList()->SelectRow(Row(keys[0]));
  auto shown = [&](int column) {
    std::vector<std::string> out;
    for (int r = 0; r < 4; ++r)
      out.push_back(w().jobList()->model()->index(r, column).data().toString().toStdString());
    return out;
  };
  using Texts = std::vector<std::string>;
  QHeaderView* header = w().jobList()->horizontalHeader();
  EXPECT_EQ(header->sortIndicatorSection(), -1);  // no arrow before the first sort
  struct Case {
    int column;
    Texts want;
    Qt::SortOrder arrow;
  };
  const Case cases[] = {
      // The first click on a figure sorts descending, the second ascending.
      {2, {"100,000,000", "20,000,000", "3,000,000", ""}, Qt::DescendingOrder},
      {2, {"", "3,000,000", "20,000,000", "100,000,000"}, Qt::AscendingOrder},
      {3, {"0%", "5%", "50%", "100%"}, Qt::AscendingOrder},  // another column keeps the direction
      {4, {"", "900", "12,000", "1,000,000"}, Qt::AscendingOrder},
      {4, {"1,000,000", "12,000", "900", ""}, Qt::DescendingOrder},  // the same again: flipped
      {5, {"10:00:00", "01:00:00", "00:09:59", ""}, Qt::DescendingOrder},
      {5, {"", "00:09:59", "01:00:00", "10:00:00"}, Qt::AscendingOrder},
      {1, {"http://h/a", "http://h/b", "http://h/c", "http://h/d"}, Qt::AscendingOrder},
      {0, {"Done", "Stop", "Stop", "Stop"}, Qt::AscendingOrder},
  };
  for (const Case& c : cases) {
    // Each click goes through the header's signal, as a mouse click would.
    Q_EMIT header->sectionClicked(c.column);
    // Empty cells sort as the smallest value: first when ascending and last when descending. State
    // captions sort as text, so Done comes before Stop.
    EXPECT_EQ(shown(c.column), c.want) << c.column;
    EXPECT_EQ(header->sortIndicatorSection(), c.column);
    EXPECT_EQ(header->sortIndicatorOrder(), c.arrow) << c.column;
  }
  // Sorting moves rows, but the selection follows the job rather than the row index.
  EXPECT_EQ(w().jobList()->SelectedJobKeys(), std::vector<std::string>{keys[0]});
}

TEST(SortFigures, LocaleSeparatorsDoNotChangeTheOrder) {
  // Figures written with other separators (a German list) sort by the same numbers.
  std::atomic<bool> stop{false};
  // A bare store and row table, without the main window.
  JobStore store(stop);
  LogStore logs;
  JobRows rows(logs);
  const char* sizes[] = {"201.742", "20.000.000", "9.999", "3\u202f000"};
  for (int i = 0; i < 4; ++i) {
    // Each row gets its own numeric key.
    const std::string key = std::to_string(100000000000000 + i);
    rows.SetRowText(rows.AddRow(store, key, "http://h/" + std::to_string(i)), kColSize, sizes[i]);
  }
  // A single sort of column 2 gives descending order, as the first click on a figure column does.
  SortRowsByColumn(rows, 2);
  std::vector<std::string> out;
  for (const JobRow& r : rows.Rows()) out.push_back(r.texts[kColSize]);
  // Dots and a narrow no-break space are read as grouping, so the sizes compare as 20000000,
  // 201742, 9999 and 3000.
  EXPECT_EQ(out, (std::vector<std::string>{"20.000.000", "201.742", "9.999", "3\u202f000"}));
}

TEST_F(CommandsTest, BackupCopiesTheJobFile) {
  Open();
  AddJob("http://127.0.0.1:1/a.bin");
  // The job file is flushed first so that the backup copies the current contents.
  ASSERT_TRUE(engine().FlushJobStore());
  w().TimerBackupJobFileTimer();
  // The backup must be a byte-for-byte copy named halvoreen.job.bak.
  EXPECT_EQ(ReadFile(sandbox_.path("halvoreen.job.bak")), ReadFile(sandbox_.path("Halvoreen.job")));
}

}  // namespace
}  // namespace halvoreen
