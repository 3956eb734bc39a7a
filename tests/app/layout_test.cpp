// What the main window shows at its default size: the job list's columns (the address takes the
// free width unless the user set the widths) and the ten connection buttons of the log page.
#include <QHeaderView>
#include <QToolButton>
#include <set>

#include "store/settings.h"
#include "tests/app/mainwindow_fixture.h"
#include "views/qt/joblistview.h"
#include "views/qt/logpane.h"
#include "views/qt/screenfit.h"

namespace halvoreen {
namespace {

using namespace test;

class LayoutTest : public MainWindowTest {};

// Two long addresses are added so the column has content wider than its share, and it must still
// take exactly the free width.
TEST_F(LayoutTest, TargetTakesTheFreeWidthWithoutStoredWidths) {
  Open();
  AddJob("http://127.0.0.1:1/files/some-rather-long-folder-name/another-level/20m.bin");
  AddJob("http://127.0.0.1:1/files/some-rather-long-folder-name/another-level/100m.bin");
  PumpFor(20);
  JobListView* list = w().jobList();
  int others = 0;
  for (int c = 0; c < 6; ++c)
    if (c != 1) others += list->columnWidth(c);
  EXPECT_EQ(list->columnWidth(1), std::max(100, list->viewport()->width() - others));
  EXPECT_GT(list->columnWidth(1), 200);
  // It follows the window while the user has not sized it.
  const int before = list->columnWidth(1);
  // The column must grow by exactly the 200 pixels the window grows, which holds only while
  // nothing else in the window absorbs the extra width.
  w().resize(w().width() + 200, w().height());
  PumpFor(20);
  EXPECT_EQ(list->columnWidth(1), before + 200);
  // Long addresses lose their middle, so the file name stays in view.
  EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
  // A width the user sets stops the following.
  list->horizontalHeader()->resizeSection(1, 150);
  w().resize(w().width() - 100, w().height());
  PumpFor(20);
  EXPECT_EQ(list->columnWidth(1), 150);
}

TEST_F(LayoutTest, StoredWidthsAreTakenAsTheyStand) {
  const std::string ini = sandbox_.path("Halvoreen.ini");
  // Column 1 is among the stored widths, so it gets 222 as written instead of the free width.
  const int stored[] = {70, 222, 90, 44, 66, 77};
  for (int c = 0; c < 6; ++c)
    WriteSetting(ini, "JobListWidth", "COLWIDTHS" + std::to_string(c), std::to_string(stored[c]));
  Open();
  AddJob("http://127.0.0.1:1/a.bin");
  PumpFor(20);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(w().jobList()->columnWidth(c), stored[c]) << c;
}

TEST_F(LayoutTest, TheFirstStartOpensAtTheDesignSizeInTheMiddleWithAHint) {
  Open();
  const QRect available = AvailableArea(&w());
  const QSize design(816, 633);
  EXPECT_EQ(QRect(w().pos(), w().size()),
            FitRect(QRect(available.center() - QPoint(408, 316), design), available));
  EXPECT_TRUE(w().jobList()->EmptyHint().contains(QStringLiteral("Ctrl+V")));
  EXPECT_TRUE(w().jobList()->EmptyHint().contains(QStringLiteral("Insert")));
}

TEST_F(LayoutTest, AStoredPlaceIsKeptAsFarAsTheScreenHoldsIt) {
  const std::string ini = sandbox_.path("Halvoreen.ini");
  struct Case {
    int left, top, width, height;
  };
  // The second case starts far off the screen and is 5000 wide, so `FitRect` has to move and
  // shrink it; the first may fit as it stands.
  for (const Case c : {Case{20, 30, 640, 480}, Case{-4000, 9000, 5000, 300}}) {
    WriteSetting(ini, "MainForm", "Left", std::to_string(c.left));
    WriteSetting(ini, "MainForm", "Top", std::to_string(c.top));
    WriteSetting(ini, "MainForm", "Width", std::to_string(c.width));
    WriteSetting(ini, "MainForm", "Height", std::to_string(c.height));
    Open();
    const QRect available = AvailableArea(&w());
    const QRect shown(w().pos(), w().size());
    EXPECT_EQ(shown, FitRect(QRect(c.left, c.top, c.width, c.height), available)) << c.left;
    EXPECT_TRUE(available.contains(shown)) << c.left;
    // Each case needs a new window, because the settings are read when the window is built.
    window_.reset();
  }
}

TEST_F(LayoutTest, AllTenConnectionButtonsAreReachableAndNumbered) {
  Open();
  PumpFor(20);
  LogPane* pane = w().logPane();
  ASSERT_TRUE(pane->isVisible());
  // The page is in the pane's own coordinates, matching the rectangles that `mapTo` gives for the
  // buttons.
  const QRect page(QPoint(0, 0), pane->size());
  for (int i = 0; i < 10; ++i) {
    auto* b = pane->findChild<QToolButton*>(QStringLiteral("SpbLogoInfo%1").arg(i));
    ASSERT_NE(b, nullptr) << i;
    const QRect rect(b->mapTo(pane, QPoint(0, 0)), b->size());
    EXPECT_TRUE(page.contains(rect))
        << i << ": " << rect.y() << "+" << rect.height() << " in " << page.height();
    EXPECT_EQ(b->toolTip(), QString::number(i));
  }
  // Each button shows its own number.
  std::set<QByteArray> distinct;
  for (int i = 0; i < 10; ++i) {
    auto* b = pane->findChild<QToolButton*>(QStringLiteral("SpbLogoInfo%1").arg(i));
    // Each icon's pixels at 20 by 20 are collected as raw bytes; ten distinct byte strings mean no
    // two buttons draw the same picture.
    const QImage image = b->icon().pixmap(20, 20).toImage();
    distinct.insert(
        QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(distinct.size(), 10u);
}

}  // namespace
}  // namespace halvoreen
