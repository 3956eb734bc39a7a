#include "views/blockmap.h"

#include <gtest/gtest.h>

#include <atomic>

#include "store/jobstore.h"

namespace halvoreen {
namespace {

TEST(BlockGeometry, CellsRowsAndPositions) {
  struct Case { int64_t size; int mapWidth; int perRow; int64_t cells, rows; };
  for (const Case& c : std::initializer_list<Case>{
           {99 * 10240 + 1, 994, 99, 100, 2},  // 1024-pixel screen: the second row holds one cell
           {10240, 994, 99, 1, 1},
           {1, 994, 99, 1, 1},
           {99 * 10240, 994, 99, 99, 1},
           {int64_t(1) << 30, 1250, 125, 104858, 839},
           {0, 994, 99, 0, 0}}) {
    const BlockGeometry g = BlockGeometry::For(c.size, c.mapWidth);
    EXPECT_EQ(g.cellsPerRow, c.perRow) << c.size;
    EXPECT_EQ(g.cells, c.cells) << c.size;
    EXPECT_EQ(g.rows, c.rows) << c.size;
    EXPECT_EQ(g.height(), c.rows * 10) << c.size;
    EXPECT_EQ(g.width(), c.mapWidth);
  }
  const BlockGeometry g = BlockGeometry::For(99 * 10240 + 1, 994);
  EXPECT_EQ(g.Position(0).x, 0);
  EXPECT_EQ(g.Position(98).x, 980);
  EXPECT_EQ(g.Position(99).x, 0);
  EXPECT_EQ(g.Position(99).y, 10);
  EXPECT_EQ(g.CellAt(985, 5), 98);
  EXPECT_EQ(g.CellAt(990, 5), -1);  // the strip right of the last column
  EXPECT_EQ(g.CellAt(15, 15), -1);  // the rest of the last row
}

TEST(BlockMap, TilesHaveBevelsAroundTheFace) {
  for (CellKind kind : {CellKind::Blank, CellKind::Finish, CellKind::Run}) {
    const auto shades = CellShades(kind);
    EXPECT_EQ(CellPixel(kind, 5, 5), shades[1]);
    EXPECT_EQ(CellPixel(kind, 0, 5), shades[0]);  // left
    EXPECT_EQ(CellPixel(kind, 5, 1), shades[0]);  // top
    EXPECT_EQ(CellPixel(kind, 9, 5), shades[2]);  // right
    EXPECT_EQ(CellPixel(kind, 5, 8), shades[2]);  // bottom
    EXPECT_NE(shades[0], shades[1]);
    EXPECT_NE(shades[2], shades[1]);
  }
  EXPECT_EQ(CellPixel(CellKind::Blank, 4, 4), 0xE5E5D0u);
  EXPECT_EQ(CellPixel(CellKind::Finish, 4, 4), 0x7FCE23u);
  EXPECT_EQ(CellPixel(CellKind::Run, 4, 4), 0xFB424Fu);
}

TEST(BlockMap, OldPictureFollowsTheBlockKeys) {
  BlockMap map(994);
  BlockSpans spans{};
  // Block 0 reached 20480 of [0, 51200); block 1 is complete [51200, 102400).
  spans[0] = {20480, 51200};
  spans[1] = {102400, 102400};
  const BlockPicture* p = map.DrawOld(2, 102400, spans);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->cells.size(), 10u);
  // Cell c is blank when some block has p < c*10240 < e: cells 3 and 4. Cell 2 begins exactly
  // at the block's position and counts as downloaded.
  const CellKind B = CellKind::Blank, F = CellKind::Finish;
  EXPECT_EQ(p->cells, (std::vector<CellKind>{F, F, F, B, B, F, F, F, F, F}));

  BlockSpans none{};
  EXPECT_EQ(map.DrawOld(2, 30000, none)->cells, (std::vector<CellKind>{B, B, B}));
  EXPECT_EQ(map.DrawOld(0, 0, spans), nullptr);  // a job of size 0 gets no picture
  EXPECT_EQ(map.Picture(0), nullptr);
  EXPECT_EQ(map.DrawNew(-1, 100), nullptr);
}

TEST(BlockMap, StepPaintsStoredPictureGreenAndShownMapRunning) {
  BlockMap map(994);
  map.DrawNew(1, 10 * 10240);
  BlockStepPaints b = map.Step(1, 'B', 3, 4, true);
  const CellKind F = CellKind::Finish, R = CellKind::Run;
  ASSERT_EQ(b.stored.size(), 2u);
  EXPECT_EQ(b.stored[0].cell, 3);
  EXPECT_EQ(b.stored[1].kind, F);
  ASSERT_EQ(b.shown.size(), 4u);  // 3 running, 2 done, 4 running, 3 done
  EXPECT_EQ(b.shown[0].cell, 3);
  EXPECT_EQ(b.shown[0].kind, R);
  EXPECT_EQ(b.shown[1].cell, 2);
  EXPECT_EQ(b.shown[1].kind, F);
  EXPECT_EQ(b.shown[2].kind, R);
  EXPECT_EQ(map.Picture(1)->cells[3], F);
  EXPECT_EQ(map.Picture(1)->cells[4], F);
  EXPECT_EQ(map.Picture(1)->cells[5], CellKind::Blank);

  // "E" with offset and count 0 paints cell 0 downloaded, with nothing before it.
  BlockStepPaints e = map.Step(1, 'E', 0, 0, true);
  ASSERT_EQ(e.shown.size(), 1u);
  EXPECT_EQ(e.shown[0].kind, F);
  EXPECT_EQ(map.Step(1, 'F', 0, 0, true).replaceShown, true);
  // Not on view: only the stored picture changes.
  BlockStepPaints off = map.Step(1, 'B', 7, 7, false);
  EXPECT_TRUE(off.shown.empty());
  EXPECT_EQ(off.stored.size(), 1u);
  // An end before the start paints nothing; cells past the picture are not stored.
  EXPECT_TRUE(map.Step(1, 'B', 5, 4, true).stored.empty());
  EXPECT_EQ(map.Step(1, 'B', 9, 10, false).stored.size(), 1u);
}

TEST(BlockMap, PicturePixelsLayCellsOutOnTheBackground) {
  BlockMap map(35);  // three cells per row and a 5-pixel strip
  map.DrawNew(0, 4 * 10240);
  map.Step(0, 'B', 1, 1, false);
  const BlockPicture& p = *map.Picture(0);
  EXPECT_EQ(p.PixelAt(5, 5), CellPixel(CellKind::Blank, 5, 5));
  EXPECT_EQ(p.PixelAt(15, 5), CellPixel(CellKind::Finish, 5, 5));
  EXPECT_EQ(p.PixelAt(32, 5), kBlockBackground);   // strip
  EXPECT_EQ(p.PixelAt(5, 15), CellPixel(CellKind::Blank, 5, 5));
  EXPECT_EQ(p.PixelAt(15, 15), kBlockBackground);  // rest of the last row
}

TEST(BlockMap, SpansAreReadFromTheJobRecord) {
  std::atomic<bool> stop{false};
  JobStore store(stop);
  store.WriteJobValue("1", "beginpos0", "100");
  store.WriteJobValue("1", "currsize0", "50");
  store.WriteJobValue("1", "endpos0", "400");
  const BlockSpans s = BlockSpansOf(store, "1");
  EXPECT_EQ(s[0].position, 150);
  EXPECT_EQ(s[0].end, 400);
  EXPECT_EQ(s[1].position, 0);
  char kind = 0;
  int64_t first = 0;
  ASSERT_TRUE(ParseBlockStepName("B12", kind, first));
  EXPECT_EQ(kind, 'B');
  EXPECT_EQ(first, 12);
  EXPECT_FALSE(ParseBlockStepName("B", kind, first));
}

}  // namespace
}  // namespace halvoreen
