// The log list as the user sees it: rows, icons and colours (light and dark palettes), the line
// limit, "DInfo" replacing the last row, header cut-off, hidden passwords, refills and the pop-up.
#include "views/qt/logpane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <cstdlib>

#include "tests/app/qtapp.h"
#include "views/jobrows.h"
#include "views/logstore.h"
#include "views/qt/joblistmodel.h"
#include "views/qt/joblistview.h"
#include "views/qt/pictures.h"

namespace halvoreen {
namespace {

using namespace test;

// Each test gets a fresh store and a pane built on it. The store has one allocated group and "J"
// as the current job. The pane is created last, so it sees the store as it will be when the test
// starts.
class LogPaneTest : public ::testing::Test {
 protected:
  // TestApp comes first because widgets need the application object. Reset clears whatever an
  // earlier test left in the store. The slot returned by AllocateGroup is the one the lookup in
  // Post hands back for "J".
  LogPaneTest() {
    TestApp();
    logs_.Reset();
    slot_ = logs_.AllocateGroup();
    logs_.SetCurrentJob("J");
    pane_ = std::make_unique<LogPane>(logs_);
  }
  // Every entry gets the same timestamp, so the texts can be predicted. Only entries that
  // LogStore::AcceptForPosting admits reach the store. The lookup gives "J" this fixture's slot
  // and a URL; any other job key gets a default LogJobInfo. By default an entry is on connection 3
  // of job "J".
  void Post(const std::string& level, const std::string& text, int p = 3,
            const std::string& job = "J") {
    LogEntry e{level, job, p, text, "2024-01-02 03:04:05"};
    if (LogStore::AcceptForPosting(e))
      logs_.HandleEntry(e, [this](const std::string& key) {
        return key == "J" ? LogJobInfo{slot_, "http://h/f"} : LogJobInfo{};
      });
  }
  // The three helpers read column 0 of the pane's model: the row count, the displayed text and the
  // background colour.
  int Rows() { return pane_->model()->rowCount(); }
  QString Text(int row) { return pane_->model()->index(row, 0).data().toString(); }
  QColor Colour(int row) {
    return pane_->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
  }

  // The store is built with 100; the limit test below expects at most 101 rows.
  LogStore logs_{100};
  int slot_ = 0;
  std::unique_ptr<LogPane> pane_;
};

// The six posts give 7 rows: one each for the two plain lines, two for the request (the GET line
// and Host), and three for the reply (status line, A and Content-Range). Header lines after
// Content-Range, the line on connection 4 and the line of job "K" are not shown.
TEST_F(LogPaneTest, LinesOfTheConnectionOnViewAppearWithTheirColours) {
  logs_.SetLogConnection(3);
  Post("Info", "Connecting");
  Post("Error", "Receive timeout");
  Post("<<- ", "GET /f HTTP/1.1\r\nHost: h\r\n");
  Post("->> ", "HTTP/1.1 206\r\nA: 1\r\nContent-Range: bytes 0-1/2\r\nB: 2\r\n");
  Post("Info", "other connection", 4);
  Post("Info", "other job", 3, "K");
  ASSERT_EQ(Rows(), 7);
  EXPECT_EQ(Text(0), "2024-01-02 03:04:05 Connecting");
  EXPECT_EQ(Colour(0), LogRowColour(2));
  EXPECT_EQ(Colour(1), QColor(255, 200, 200));
  EXPECT_EQ(Colour(2), QColor(224, 250, 254));
  EXPECT_EQ(Text(3), "2024-01-02 03:04:05 Host: h");
  EXPECT_EQ(Colour(4), QColor(237, 254, 238));
  EXPECT_EQ(Text(6), "2024-01-02 03:04:05 Content-Range: bytes 0-1/2");  // nothing after it
  EXPECT_FALSE(pane_->model()->index(0, 0).data(Qt::DecorationRole).isNull());
}

// Contrast of two colours by their lightness; text on a row must stand apart from it.
int LightnessGap(const QColor& a, const QColor& b) {
  // QColor::lightness runs from 0 to 255, so the 120 asked for below is close to half the range.
  return std::abs(a.lightness() - b.lightness());
}

// The dark palette is set on the whole application. Then the list base, the job list base and
// every row background must each stand at least 120 in lightness from the text colour. Putting the
// light palette back must bring the original row and base colours back.
TEST_F(LogPaneTest, RowsAndBackgroundFollowADarkPalette) {
  logs_.SetLogConnection(3);
  Post("Info", "Connecting");
  Post("Error", "Receive timeout");
  Post("<<- ", "GET /f HTTP/1.1\r\n");
  Post("->> ", "HTTP/1.1 206\r\n");
  // The application palette is process-wide, so it is kept here and restored at the end; otherwise
  // the dark one would carry into later tests.
  const QPalette light = QGuiApplication::palette();
  EXPECT_EQ(pane_->list()->palette().color(QPalette::Base), QColor(254, 254, 224));
  JobRows rows(logs_);
  JobListModel jobModel(rows);
  JobListView jobList(&jobModel);
  EXPECT_EQ(jobList.palette().color(QPalette::Base), QColor(254, 254, 224));
  QPalette dark = light;
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Window, QColor(45, 45, 45));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  QApplication::setPalette(dark);
  // The palette change reaches the widgets through events, so the loop is run before any colour is
  // read.
  PumpFor(20);
  const QColor text = pane_->list()->palette().color(QPalette::Text);
  EXPECT_GE(LightnessGap(jobList.palette().color(QPalette::Base),
                         jobList.palette().color(QPalette::Text)),
            120);
  EXPECT_GE(LightnessGap(pane_->list()->palette().color(QPalette::Base), text), 120);
  for (int row = 0; row < Rows(); ++row) EXPECT_GE(LightnessGap(Colour(row), text), 120) << row;
  // Each level keeps a colour of its own.
  EXPECT_NE(Colour(0), Colour(1));
  EXPECT_NE(Colour(1), Colour(2));
  QApplication::setPalette(light);
  PumpFor(20);
  EXPECT_EQ(Colour(1), QColor(255, 200, 200));
  EXPECT_EQ(pane_->list()->palette().color(QPalette::Base), QColor(254, 254, 224));
}

TEST_F(LogPaneTest, LimitDInfoAndPasswords) {
  for (int i = 1; i <= 102; ++i) Post("Info", "line " + std::to_string(i), 0);
  ASSERT_EQ(Rows(), 101);  // LogoLinesMax + 1
  EXPECT_EQ(Text(0), "2024-01-02 03:04:05 line 2");
  Post("DInfo", "Create File...1,000", 0);
  Post("DInfo", "Create File...2,000", 0);
  ASSERT_EQ(Rows(), 101);
  EXPECT_EQ(Text(100), "2024-01-02 03:04:05 Create File...2,000");
  Post("<<- ", "USER bob\r\nPASS secret\r\n", 0);
  EXPECT_EQ(Text(Rows() - 1), "2024-01-02 03:04:05 PASS ********");
  Post("Info", "x", 0);  // one character without line end: nothing
  EXPECT_EQ(Text(Rows() - 1), "2024-01-02 03:04:05 PASS ********");
}

// A line on connection 3 stays hidden while connection 0 is on view. The button only emits
// ConnectionClicked, and the test then makes the switch itself through the store. A LogAddCommand
// fills the pane from the stored lines of the connection on view, and a LogEmptyCommand clears it.
TEST_F(LogPaneTest, ConnectionButtonsRefillFromTheStore) {
  Post("Info", "on three");
  EXPECT_EQ(Rows(), 0);  // connection 0 is on view
  int clicked = -1;
  QObject::connect(pane_.get(), &LogPane::ConnectionClicked, [&](int c) { clicked = c; });
  auto* button = pane_->findChild<QToolButton*>("SpbLogoInfo3");
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(clicked, 3);
  logs_.SetLogConnection(3);
  logs_.HandleEntry(LogAddCommand(slot_), nullptr);
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Text(0), "2024-01-02 03:04:05 on three");
  logs_.HandleEntry(LogEmptyCommand(), nullptr);
  EXPECT_EQ(Rows(), 0);
  logs_.SetLogConnection(5);
  logs_.HandleEntry(LogAddCommand(slot_), nullptr);  // a connection that never ran
  EXPECT_EQ(Rows(), 0);
}

// The pane is sized and shown so that 60 lines overflow it and the scroll bar gets a range. Posts
// 61 to 129 (69 lines) take the 131 lines past the 101-row limit, so rows are dropped at the front
// while the user reads further up.
TEST_F(LogPaneTest, FollowsNewLinesOnlyWhileAtTheEnd) {
  pane_->resize(500, 200);
  pane_->show();
  logs_.SetLogConnection(3);
  for (int i = 0; i < 60; ++i) Post("Info", "line " + std::to_string(i));
  PumpFor(10);
  QTableView* list = pane_->list();
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());  // at the end: new lines are followed
  Post("Info", "line 60");
  PumpFor(10);
  EXPECT_EQ(bar->value(), bar->maximum());

  // Scrolled up to read: the lines on view stay, also when the limit drops the first line.
  bar->setValue(40);
  PumpFor(10);
  // This reads the row under the viewport's top-left corner, which is the first line the user
  // sees.
  auto top = [&] { return list->indexAt(QPoint(2, 2)).data().toString(); };
  const QString reading = top();
  for (int i = 61; i < 130; ++i) {
    Post("Info", "line " + std::to_string(i));
    PumpFor(1);
    ASSERT_EQ(top(), reading) << i;
  }
  EXPECT_LT(bar->value(), bar->maximum());
  EXPECT_EQ(Rows(), 101);
  // Back at the end, it follows again.
  list->scrollToBottom();
  PumpFor(10);
  Post("Info", "line 130");
  PumpFor(10);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(Text(Rows() - 1), "2024-01-02 03:04:05 line 130");
}

// Before anything is selected, "select all" is enabled and "copy" is not; selecting every row
// reverses both. The copied text puts "\r\n" before each row, so two rows give a leading line
// break and one between them.
TEST_F(LogPaneTest, PopupSelectsAllAndCopies) {
  Post("Info", "first", 0);
  Post("Info", "second", 0);
  pane_->UpdatePopupEntries();
  EXPECT_TRUE(pane_->selectAllAction()->isEnabled());
  EXPECT_FALSE(pane_->copyLogAction()->isEnabled());
  pane_->SelectAllRows();
  pane_->UpdatePopupEntries();
  EXPECT_FALSE(pane_->selectAllAction()->isEnabled());
  EXPECT_TRUE(pane_->copyLogAction()->isEnabled());
  pane_->CopyLog();
  EXPECT_EQ(QApplication::clipboard()->text(),
            "\r\n2024-01-02 03:04:05 first\r\n2024-01-02 03:04:05 second");
}

}  // namespace
}  // namespace halvoreen
