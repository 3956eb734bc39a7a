// The figures of the main window in the locale's form: the rows built at start-up and later,
// the size a download learns, the info pane and the histogram's status text all use one
// thousands separator.
#include <QLabel>
#include <QLocale>

#include "store/settings.h"
#include "tests/app/mainwindow_fixture.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistview.h"

namespace halvoreen {
namespace {

using namespace test;

class FiguresTest : public MainWindowTest {
 protected:
  ~FiguresTest() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(FiguresTest, OneSeparatorEverywhereInAGermanLocale) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // A job stored before the start: its row is built at the first show.
  {
    Open();
    const std::string stored =
        AddJob("http://127.0.0.1:1/stored.bin", 1, {{"size", "201742"}, {"currsize", "0"}});
    ASSERT_TRUE(engine().FlushJobStore());
    window_.reset();
  }
  Open();
  ASSERT_EQ(engine().rows().RowCount(), 1);
  EXPECT_EQ(engine().rows().Rows()[0].texts[kColSize], "201.742");

  // A size learnt by a download, and the info pane of that job.
  const std::string key =
      AddJob("http://127.0.0.1:1/big.bin", 1, {{"size", "20000000"}, {"currsize", "1234567"}});
  engine().ShowJobSize(key, 20000000);
  PumpFor(20);
  EXPECT_EQ(engine().RowOf(key)->texts[kColSize], "20.000.000");
  w().jobList()->SelectRow(Row(key));
  PumpFor(10);
  EXPECT_EQ(w().infoPane()->ValueAt(4), "20.000.000");  // File Size
  EXPECT_EQ(w().infoPane()->ValueAt(5), "1.234.567");   // Byte Received
  EXPECT_EQ(w().infoPane()->ValueAt(6), "18.765.433");  // Byte Left

  // The histogram's status text counts the same bytes.
  engine().JobProgress('B', key, 0, 6000000, 0);
  PumpFor(120);
  w().TimerHistogramTimer();
  EXPECT_EQ(w().statusPanel(1)->text(), "1.200.000Bps");
}

TEST_F(FiguresTest, TheInfoPaneFollowsTheJobAsItsFileBecomesKnown) {
  Open();
  const std::string key = AddJob("http://127.0.0.1:1/later.bin");
  w().jobList()->SelectRow(Row(key));
  PumpFor(10);
  EXPECT_EQ(w().infoPane()->ValueAt(4), "");
  // What connection 0 writes once it knows the file, then the size it shows.
  engine().store().WriteJobValue(key, "LocalFile", "/tmp/dl/later.bin");
  engine().store().WriteJobValue(key, "FileDate", "2024/05/06 07:08:09");
  engine().store().WriteJobValue(key, "size", "3000000");
  engine().ShowJobSize(key, 3000000);
  PumpFor(20);
  EXPECT_EQ(w().infoPane()->ValueAt(1), "/tmp/dl/later.bin");
  EXPECT_EQ(w().infoPane()->ValueAt(2), "2024/05/06 07:08:09");
  EXPECT_EQ(w().infoPane()->ValueAt(4), "3,000,000");
}

TEST_F(FiguresTest, SizesInBinaryUnitsAreAChoiceKeptInTheSettings) {
  Open();
  const std::string key = AddJob("http://127.0.0.1:1/units.bin");
  engine().SetRowText(key, kColSize, "1,572,864");
  engine().SetRowText(key, kColBps, "2,048");
  QAction* units = w().action("MmenuSizeUnits");
  ASSERT_NE(units, nullptr);
  const QAbstractItemModel* model = w().jobList()->model();
  auto shown = [&](int column) { return model->index(Row(key), column).data().toString(); };
  // Off by default: the figures as they are.
  EXPECT_FALSE(units->isChecked());
  EXPECT_EQ(shown(2), "1,572,864");
  EXPECT_EQ(shown(4), "2,048");
  units->trigger();
  EXPECT_TRUE(units->isChecked());
  EXPECT_EQ(shown(2), "1.5 MiB");
  EXPECT_EQ(shown(4), "2.0 KiB/s");
  EXPECT_EQ(ReadSetting(sandbox_.path("Halvoreen.ini"), "View", "SizeUnits", ""), "1");
  // The row keeps its figure: sorting and copying see the number.
  EXPECT_EQ(engine().rows().Rows()[Row(key)].texts[kColSize], "1,572,864");
  engine().JobProgress('B', key, 0, 3 << 20, 0);
  engine().JobProgress('B', key, 0, 0, 0);
  PumpFor(100);
  w().TimerHistogramTimer();
  EXPECT_TRUE(w().statusPanel(1)->text().endsWith("/s"))
      << w().statusPanel(1)->text().toStdString();

  // The next start takes the choice back.
  window_.reset();
  Open();
  EXPECT_TRUE(w().action("MmenuSizeUnits")->isChecked());
}

}  // namespace
}  // namespace halvoreen
