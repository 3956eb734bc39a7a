#include "views/qt/histogrampanel.h"

#include <gtest/gtest.h>

#include "tests/app/qtapp.h"

namespace halvoreen {
namespace {

uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

TEST(HistogramPanel, GridBarsAndShift) {
  test::TestApp();
  HistogramPanel panel(200);
  const QImage& c = panel.chart();
  ASSERT_EQ(c.size(), QSize(200, 24));
  for (int y : {6, 12, 18}) EXPECT_EQ(Rgb(c, 100, y), 0x800000u) << y;
  EXPECT_EQ(Rgb(c, 100, 7), 0u);

  panel.Tick(10);
  for (int x = 5; x <= 8; ++x) {
    EXPECT_EQ(Rgb(c, x, 23), 0x00FF00u) << x;
    EXPECT_EQ(Rgb(c, x, 14), 0x00FF00u) << x;
  }
  EXPECT_EQ(Rgb(c, 7, 13), 0u);  // above the bar
  EXPECT_EQ(Rgb(c, 10, 23), 0u);

  panel.Tick(std::nullopt);  // nothing received: the chart only moves
  EXPECT_EQ(Rgb(c, 12, 23), 0x00FF00u);
  EXPECT_EQ(Rgb(c, 7, 23), 0u);         // no new bar where the last one was drawn
  EXPECT_EQ(Rgb(c, 2, 12), 0x800000u);  // the grid goes on at the left
  panel.Tick(24);
  EXPECT_EQ(Rgb(c, 7, 0), 0x00FF00u);
}

}  // namespace
}  // namespace halvoreen
