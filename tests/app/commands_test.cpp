// The command table of the main window: enabled states by the selected job's state, the
// toolbar's twins, the job-list pop-up, delete, copy URL and the histogram toggle.
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>

#include <filesystem>

#include "app/commandstates.h"
#include "store/settings.h"
#include "tests/app/mainwindow_fixture.h"
#include "views/qt/histogrampanel.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistview.h"

namespace halvoreen {
namespace {

using namespace test;

class CommandsTest : public MainWindowTest {};

TEST_F(CommandsTest, SelectedRowStateDecidesTheJobCommands) {
  Open();
  struct Case { int state; bool start, stop, edit, del, zip; };
  const Case cases[] = {{kStateStop, true, false, true, true, false},
                        {kStateLoading, false, true, false, false, false},
                        {kStatePause, false, false, false, true, false},
                        {kStateWait, false, true, false, false, false},
                        {kStateDone, false, false, false, true, true}};
  std::vector<std::string> keys;
  for (const Case& c : cases) {
    keys.push_back(AddJob("http://127.0.0.1:1/f" + std::to_string(c.state)));
    engine().rows().SetJobState(engine().store(), keys.back(), c.state);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    w().jobList()->SelectRow(Row(keys[i]));
    EXPECT_EQ(Enabled("MmenuStart"), c.start) << c.state;
    EXPECT_EQ(Enabled("MmenuStop"), c.stop) << c.state;
    EXPECT_EQ(Enabled("MmenuEdit"), c.edit) << c.state;
    EXPECT_EQ(Enabled("MmenuDelete"), c.del) << c.state;
    EXPECT_EQ(Enabled("MmenuFixZip"), c.zip) << c.state;
    EXPECT_EQ(ButtonEnabled("TBtnDownloadStart"), c.start) << c.state;
    EXPECT_EQ(ButtonEnabled("TBtnDownloadEnd"), c.stop) << c.state;
    EXPECT_EQ(ButtonEnabled("TBtnEditJob"), c.edit) << c.state;
    EXPECT_EQ(ButtonEnabled("TBtnDeleteJob"), c.del) << c.state;
    EXPECT_TRUE(ButtonEnabled("TBtnAddJob"));
    EXPECT_TRUE(ButtonEnabled("TBtnExit"));
    const CommandStates table = CommandStatesFor(c.state);
    EXPECT_EQ(table, (CommandStates{c.start, c.stop, c.edit, c.del, c.zip}));
  }
  // A refresh for a row that is not selected changes nothing but the zip entry.
  w().RefreshCommands(keys[0], false);
  EXPECT_TRUE(Enabled("MmenuDelete"));
  // Forced, it decides whatever the selection.
  w().RefreshCommands(keys[1], true);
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
  w().pMenuFileListPopup(QPoint(), false);
  EXPECT_EQ(w().CurrentJob(), "");
  EXPECT_EQ(w().infoPane()->ValueAt(0), "");
  for (const char* entry : {"pMenuStart", "pMenuStop", "pMenuEdit", "pMenuDelete", "pMenuFixZip"})
    EXPECT_FALSE(w().action(QString::fromUtf8(entry))->isEnabled()) << entry;
  EXPECT_EQ(w().action("pMenuStart")->text(), w().action("MmenuStart")->text());
  EXPECT_EQ(w().action("pMenuAdd")->text(), "&Add");
  EXPECT_TRUE(w().action("pMenuAdd")->isEnabled());
}

TEST_F(CommandsTest, CtrlClickDeselectingKeepsThePanes) {
  Open();
  const std::string a = AddJob("http://127.0.0.1:1/a.bin");
  w().jobList()->SelectRow(Row(a));
  w().jobList()->clearSelection();  // as Ctrl+click on the only selected row does
  PumpFor(10);
  EXPECT_EQ(w().CurrentJob(), a);
  EXPECT_EQ(w().infoPane()->ValueAt(0), "http://127.0.0.1:1/a.bin");
}

TEST_F(CommandsTest, StopOnAWaitingRowShowsStopAtOnce) {
  Open();
  const std::string a = AddJob("http://127.0.0.1:1/a.bin");
  engine().rows().SetJobState(engine().store(), a, kStateWait);
  w().jobList()->SelectRow(Row(a));
  w().MmenuStopClick();
  EXPECT_EQ(State(a), kStateStop);
  EXPECT_TRUE(Enabled("MmenuStart"));
}

TEST_F(CommandsTest, DeleteRemovesSelectedJobsAndPartialFilesOnlyWhenAsked) {
  Open();
  std::filesystem::create_directories(sandbox_.path("downloads"));
  const std::string a = AddJob("http://127.0.0.1:1/a.bin", 1, {{"LocalFile", sandbox_.path("downloads/a.bin")}});
  const std::string b = AddJob("http://127.0.0.1:1/b.bin", 1, {{"LocalFile", sandbox_.path("downloads/b.bin")}});
  const std::string c = AddJob("http://127.0.0.1:1/c.bin", 1, {{"LocalFile", sandbox_.path("downloads/c.bin")}});
  for (const char* f : {"a.bin.qvd", "b.bin.qvd", "c.bin.qvd"}) WriteFile(sandbox_.path(std::string("downloads/") + f), "x");

  std::string shown;
  w().confirmDelete = [&](std::string& text, bool& deleteFiles) {
    shown = text;
    deleteFiles = false;
  };
  w().jobList()->SelectRow(Row(a));
  w().jobList()->selectionModel()->select(w().jobList()->model()->index(Row(b), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w().MmenuDeleteClick();
  EXPECT_EQ(shown, "\r\n\r\nhttp://127.0.0.1:1/a.bin\r\nhttp://127.0.0.1:1/b.bin\r\n");
  EXPECT_FALSE(engine().store().HasJob(a));
  EXPECT_FALSE(engine().store().HasJob(b));
  EXPECT_EQ(engine().rows().RowCount(), 1);
  EXPECT_TRUE(std::filesystem::exists(sandbox_.path("downloads/a.bin.qvd")));
  EXPECT_EQ(w().CurrentJob(), "");  // the job on view went with them

  // Cancel keeps everything; OK with the box ticked takes the partial file too.
  w().confirmDelete = [](std::string& text, bool&) { text.clear(); };
  w().jobList()->SelectRow(Row(c));
  w().MmenuDeleteClick();
  EXPECT_TRUE(engine().store().HasJob(c));
  w().confirmDelete = [](std::string&, bool& deleteFiles) { deleteFiles = true; };
  w().MmenuDeleteClick();
  EXPECT_FALSE(engine().store().HasJob(c));
  EXPECT_FALSE(std::filesystem::exists(sandbox_.path("downloads/c.bin.qvd")));
  // A freed view slot is taken by the next job.
  const std::string d = AddJob("http://127.0.0.1:1/d.bin");
  EXPECT_EQ(engine().store().ReadJobValue(d, "LogoNum", ""), "0");
}

TEST_F(CommandsTest, CopyUrlAndSelectAll) {
  Open();
  AddJob("http://127.0.0.1:1/a.bin");
  const std::string b = AddJob("http://127.0.0.1:1/b.bin");
  w().jobList()->SelectRow(Row(b));
  w().pMenuFileListCopyURLClick();
  EXPECT_EQ(QApplication::clipboard()->text(), "http://127.0.0.1:1/b.bin");
  w().MmenuSelectAllClick();
  EXPECT_EQ(w().jobList()->SelectedRows().size(), 2u);
}

TEST_F(CommandsTest, HistogramBarToggleIsWrittenAtOnce) {
  Open();
  const std::string ini = sandbox_.path("Halvoreen.ini");
  EXPECT_TRUE(w().action("MmenuHistogramBar")->isChecked());
  w().MmenuHistogramBarClick();
  EXPECT_FALSE(w().histogram()->isVisible());
  EXPECT_FALSE(w().action("MmenuHistogramBar")->isChecked());
  EXPECT_EQ(ReadSetting(ini, "BaseOption", "HistogramBar", ""), "0");
  w().MmenuHistogramBarClick();
  EXPECT_TRUE(w().histogram()->isVisible());
  EXPECT_EQ(ReadSetting(ini, "BaseOption", "HistogramBar", ""), "1");
}

TEST_F(CommandsTest, SortsByColumnTextAndKeepsTheSelection) {
  Open();
  const char* sizes[] = {"9,000", "10,000", "500"};
  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) {
    keys.push_back(AddJob("http://127.0.0.1:1/f" + std::to_string(i)));
    engine().rows().SetRowText(Row(keys.back()), kColSize, sizes[i]);
  }
  engine().rows().SetJobState(engine().store(), keys[1], kStateDone);
  w().jobList()->SelectRow(Row(keys[0]));
  auto shown = [&](int column) {
    std::vector<std::string> out;
    for (int r = 0; r < 3; ++r)
      out.push_back(w().jobList()->model()->index(r, column).data().toString().toStdString());
    return out;
  };
  QHeaderView* header = w().jobList()->horizontalHeader();
  Q_EMIT header->sectionClicked(2);  // the first click on "Size" sorts descending
  EXPECT_EQ(shown(2), (std::vector<std::string>{"9,000", "500", "10,000"}));
  Q_EMIT header->sectionClicked(2);  // then ascending, as text: 9,000 after 10,000
  EXPECT_EQ(shown(2), (std::vector<std::string>{"10,000", "500", "9,000"}));
  EXPECT_EQ(w().jobList()->SelectedJobKeys(), std::vector<std::string>{keys[0]});
  Q_EMIT header->sectionClicked(0);  // "State": ascending at the first click
  EXPECT_EQ(shown(0), (std::vector<std::string>{"Done", "Stop", "Stop"}));
}

TEST_F(CommandsTest, BackupCopiesTheJobFile) {
  Open();
  AddJob("http://127.0.0.1:1/a.bin");
  ASSERT_TRUE(engine().FlushJobStore());
  w().TimerBackupJobFileTimer();
  EXPECT_EQ(ReadFile(sandbox_.path("halvoreen.job.bak")), ReadFile(sandbox_.path("Halvoreen.job")));
}

}  // namespace
}  // namespace halvoreen
