// The block map's pictures, pixel by pixel: per-slot pictures, the map on view with its running
// cells, and switching between jobs.
#include "views/qt/blockmapview.h"

#include <gtest/gtest.h>

#include "tests/app/qtapp.h"

namespace halvoreen {
namespace {

using namespace test;

// Every pixel of image equals the model's picture.
void ExpectPixels(const QImage& image, const BlockPicture& picture, const char* what) {
  ASSERT_EQ(image.width(), picture.geometry.width()) << what;
  ASSERT_EQ(image.height(), picture.geometry.height()) << what;
  int wrong = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      wrong += (image.pixel(x, y) & 0xFFFFFFu) != picture.PixelAt(x, y);
  EXPECT_EQ(wrong, 0) << what;
}

uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

class BlockMapViewTest : public ::testing::Test {
 protected:
  bool app_ = (TestApp(), true);
  BlockMapView view_{35};  // three cells per row, a 5-pixel strip
};

TEST_F(BlockMapViewTest, NewPictureIsBlankCellsOnTheBackground) {
  view_.DrawNew(0, 4 * 10240, true);
  ASSERT_NE(view_.SlotImage(0), nullptr);
  EXPECT_EQ(view_.SlotImage(0)->size(), QSize(35, 20));
  ExpectPixels(*view_.SlotImage(0), *view_.model().Picture(0), "slot");
  ExpectPixels(view_.ShownImage(), *view_.model().Picture(0), "shown");
  EXPECT_EQ(Rgb(view_.ShownImage(), 33, 3), kBlockBackground);
  EXPECT_EQ(Rgb(view_.ShownImage(), 15, 15), kBlockBackground);
  EXPECT_EQ(Rgb(view_.ShownImage(), 5, 5), kCellBlankFace);
}

TEST_F(BlockMapViewTest, RunningCellIsRedOnViewAndGreenInTheStoredPicture) {
  view_.DrawNew(0, 4 * 10240, true);
  view_.Step(0, 'B', 1, 1, true);
  EXPECT_EQ(Rgb(view_.ShownImage(), 15, 5), kCellRunFace);
  EXPECT_EQ(Rgb(view_.ShownImage(), 5, 5), kCellFinishFace);  // the cell behind it
  EXPECT_EQ(Rgb(*view_.SlotImage(0), 15, 5), kCellFinishFace);
  EXPECT_EQ(Rgb(*view_.SlotImage(0), 5, 5), kCellBlankFace);
  ExpectPixels(*view_.SlotImage(0), *view_.model().Picture(0), "slot after step");
  // The job completes: the map on view becomes the stored picture.
  view_.Step(0, 'F', 0, 0, true);
  ExpectPixels(view_.ShownImage(), *view_.model().Picture(0), "shown after F");
}

TEST_F(BlockMapViewTest, SwitchingJobsShowsEachSlotsPicture) {
  BlockSpans spans{};
  spans[0] = {20480, 61440};
  view_.DrawOld(0, 6 * 10240, spans);
  view_.DrawNew(1, 2 * 10240, false);
  view_.Step(0, 'B', 4, 4, false);  // not on view: only the stored picture moves
  view_.ShowSlot(0);
  ExpectPixels(view_.ShownImage(), *view_.model().Picture(0), "slot 0");
  EXPECT_EQ(Rgb(view_.ShownImage(), 5, 15), kCellBlankFace);     // cell 3, still open
  EXPECT_EQ(Rgb(view_.ShownImage(), 15, 15), kCellFinishFace);   // cell 4, written
  view_.ShowSlot(1);
  ExpectPixels(view_.ShownImage(), *view_.model().Picture(1), "slot 1");
  view_.Release(1);
  view_.ShowSlot(1);
  EXPECT_TRUE(view_.ShownImage().isNull());
  EXPECT_EQ(view_.widget()->size(), QSize(0, 0));
  view_.ShowSlot(-2);
  EXPECT_TRUE(view_.ShownImage().isNull());
}

TEST_F(BlockMapViewTest, StoredPicturesKeepTheirOwnCellsApartFromTheShownMap) {
  view_.DrawNew(0, 3 * 10240, true);
  view_.Step(0, 'B', 2, 2, true);
  view_.ShowSlot(0);  // shown again: the running cell is gone
  EXPECT_EQ(Rgb(view_.ShownImage(), 25, 5), kCellFinishFace);
}

}  // namespace
}  // namespace halvoreen
