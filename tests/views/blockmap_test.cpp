#include "views/blockmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

#include "store/jobstore.h"

namespace halvoreen {
namespace {

constexpr CellKind B = CellKind::Blank, F = CellKind::Finish, R = CellKind::Run;

std::vector<CellKind> Cells(const CellStates& states) {
  std::vector<CellKind> out;
  for (int64_t c = 0; c < states.size(); ++c) out.push_back(states.Get(c));
  return out;
}

BlockKeysOf Keys(int64_t size, BlockSpans spans = {}) {
  return [size, spans] { return BlockKeys{size, spans}; };
}

TEST(BlockGeometry, CellsRowsAndPositions) {
  struct Case {
    int64_t size;
    int mapWidth;
    int perRow;
    int64_t cells, rows;
  };
  for (const Case& c : std::initializer_list<Case>{
           {99 * 10240 + 1, 994, 99, 100, 2},  // 1024-pixel screen: the second row holds one cell
           {10240, 994, 99, 1, 1},
           {1, 994, 99, 1, 1},
           {99 * 10240, 994, 99, 99, 1},
           {int64_t(1) << 30, 1250, 125, 104858, 839},
           {int64_t(20) << 30, 994, 99, 2097152, 21184},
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
  for (CellKind kind : {B, F, R}) {
    const auto shades = CellShades(kind);
    EXPECT_EQ(CellPixel(kind, 5, 5), shades[1]);
    EXPECT_EQ(CellPixel(kind, 0, 5), shades[0]);  // left
    EXPECT_EQ(CellPixel(kind, 5, 1), shades[0]);  // top
    EXPECT_EQ(CellPixel(kind, 9, 5), shades[2]);  // right
    EXPECT_EQ(CellPixel(kind, 5, 8), shades[2]);  // bottom
    EXPECT_NE(shades[0], shades[1]);
    EXPECT_NE(shades[2], shades[1]);
  }
  EXPECT_EQ(CellPixel(B, 4, 4), 0xE5E5D0u);
  EXPECT_EQ(CellPixel(F, 4, 4), 0x7FCE23u);
  EXPECT_EQ(CellPixel(R, 4, 4), 0xFB424Fu);
  const auto palette = BlockPalette();
  EXPECT_EQ(palette[0], kBlockBackground);
  EXPECT_EQ(palette[1 + 3 * 1 + 1], kCellFinishFace);
}

TEST(CellStates, TwoBitsACellAcrossByteEdges) {
  CellStates cells(13, B);
  EXPECT_EQ(cells.MemoryUse(), 4u);
  cells.Fill(3, 10, F);
  cells.Set(5, R);
  cells.Set(12, R);
  EXPECT_EQ(Cells(cells), (std::vector<CellKind>{B, B, B, F, F, R, F, F, F, F, B, B, R}));
  cells.Fill(-5, 100, B);  // clipped to the cells there are
  EXPECT_EQ(cells, CellStates(13, B));
  EXPECT_EQ(CellStates(2097152, F).MemoryUse(), 524288u);  // a 20 GiB file
}

TEST(BlockMap, OldCellsFollowTheBlockKeys) {
  struct Case {
    const char* what;
    int64_t size;
    BlockSpans spans;
    std::vector<CellKind> cells;
  };
  BlockSpans halfAndDone{};
  halfAndDone[0] = {20480, 51200};    // reached 20480 of [0, 51200)
  halfAndDone[1] = {102400, 102400};  // complete
  BlockSpans midCell{};
  midCell[0] = {15000, 40000};  // a position inside cell 1; the end inside cell 3
  BlockSpans negative{};
  negative[0] = {-20000, 10240};  // a damaged record
  for (const Case& c : std::initializer_list<Case>{
           // Cells 3 and 4 lie strictly inside the open part; cell 2 begins exactly at the
           // block's position and counts as downloaded.
           {"half and done", 102400, halfAndDone, {F, F, F, B, B, F, F, F, F, F}},
           {"no keys", 30000, {}, {B, B, B}},
           {"mid cell", 51200, midCell, {F, F, B, B, F}},
           {"negative position", 30720, negative, {B, F, F}},
           {"size 0", 0, halfAndDone, {}}}) {
    EXPECT_EQ(Cells(DrawOldCells(c.size, c.spans)), c.cells) << c.what;
  }
}

TEST(BlockMap, StepPaintsStoredMapGreenAndTheMapOnViewRunning) {
  BlockMap map(994);
  map.DrawNew(1, 10 * 10240, true);
  BlockMap::StepResult b = map.Step(1, 'B', 3, 4, true, nullptr);
  EXPECT_EQ(b.shownCells,
            (std::vector<int64_t>{3, 2, 4, 3}));  // 3 running, 2 done, 4 running, 3 done
  EXPECT_EQ(Cells(map.shown()->cells), (std::vector<CellKind>{B, B, F, F, R, B, B, B, B, B}));
  EXPECT_EQ(Cells(map.Stored(1, nullptr)->cells),
            (std::vector<CellKind>{B, B, B, F, F, B, B, B, B, B}));

  // "E" with offset and count 0 paints cell 0 downloaded, with nothing before it.
  EXPECT_EQ(map.Step(1, 'E', 0, 0, true, nullptr).shownCells, std::vector<int64_t>{0});
  // Not on view: only the stored map changes.
  EXPECT_TRUE(map.Step(1, 'B', 7, 7, false, nullptr).shownCells.empty());
  EXPECT_EQ(map.Stored(1, nullptr)->cells.Get(7), F);
  EXPECT_EQ(map.shown()->cells.Get(7), B);
  // An end before the start paints nothing; cells past the map are not painted.
  EXPECT_TRUE(map.Step(1, 'B', 5, 4, true, nullptr).shownCells.empty());
  EXPECT_EQ(map.Step(1, 'B', 9, 400, true, nullptr).shownCells, (std::vector<int64_t>{9, 8, 9}));
  // "F": the map on view becomes the stored map, without running cells.
  EXPECT_TRUE(map.Step(1, 'F', 0, 0, true, nullptr).replacedShown);
  EXPECT_EQ(map.shown()->cells, map.Stored(1, nullptr)->cells);
}

TEST(BlockMap, MapsNothingPaintedAreDrawnFromTheKeysWhenAskedFor) {
  BlockMap map(994);
  BlockSpans spans{};
  spans[0] = {20480, 51200};
  ASSERT_TRUE(map.Show(4, Keys(51200, spans)));
  EXPECT_EQ(Cells(map.shown()->cells), (std::vector<CellKind>{F, F, F, B, B}));
  EXPECT_FALSE(map.Kept(4));
  EXPECT_EQ(map.MemoryUse(), map.shown()->cells.MemoryUse());
  // A job without a size has no map: nothing on view.
  EXPECT_FALSE(map.Show(5, Keys(0)));
  EXPECT_FALSE(map.shown().has_value());
  EXPECT_EQ(map.shownSlot(), -1);
}

TEST(BlockMap, AJobAboutToRunKeepsItsMapAsItWas) {
  BlockMap map(994);
  BlockSpans spans{};
  spans[0] = {10240, 40960};
  BlockSpans now = spans;
  map.Keep(2, [&] { return BlockKeys{40960, now}; });
  // The workers split the block at a cell's start and write: the stored map is the map of
  // the start plus the steps, not a drawing of the keys of now.
  now[0] = {10240, 20480};
  now[1] = {20480, 40960};
  map.Step(2, 'B', 1, 1, false, nullptr);
  EXPECT_EQ(Cells(map.Stored(2, nullptr)->cells), (std::vector<CellKind>{F, F, B, B}));
  EXPECT_EQ(Cells(DrawOldCells(40960, now)), (std::vector<CellKind>{F, F, F, B}));

  // Complete: all downloaded, without cells of its own.
  map.Complete(2, nullptr);
  EXPECT_EQ(Cells(map.Stored(2, nullptr)->cells), (std::vector<CellKind>{F, F, F, F}));
  EXPECT_LT(map.MemoryUse(), 100u);
  map.Step(2, 'E', 3, 3, false, nullptr);  // a late step changes nothing
  EXPECT_EQ(Cells(map.Stored(2, nullptr)->cells), (std::vector<CellKind>{F, F, F, F}));

  // Deleted: its slot's next job starts from its own keys.
  map.Show(2, nullptr);
  map.Release(2);
  EXPECT_FALSE(map.Kept(2));
  EXPECT_EQ(map.shownSlot(), -1);
  EXPECT_EQ(Cells(map.Stored(2, Keys(20480))->cells), (std::vector<CellKind>{B, B}));
}

TEST(BlockMap, ANewJobHasNoMapUntilItsFileIsMade) {
  BlockMap map(994);
  map.Keep(0, Keys(0));  // size not known yet
  map.Step(0, 'B', 0, 0, true, Keys(0));
  EXPECT_FALSE(map.Stored(0, nullptr).has_value());
  map.DrawNew(0, 3 * 10240, false);
  EXPECT_FALSE(map.shown().has_value());  // not on view: not shown
  map.DrawNew(0, 3 * 10240, true);
  EXPECT_EQ(Cells(map.shown()->cells), (std::vector<CellKind>{B, B, B}));
  map.DrawNew(-1, 100, true);
  map.DrawNew(1, 0, true);
  EXPECT_FALSE(map.Kept(1));
  map.Reset();
  EXPECT_FALSE(map.Kept(0));
  EXPECT_FALSE(map.shown().has_value());
}

TEST(BlockMap, RenderGivesPaletteIndicesOfAnyPart) {
  BlockPicture p{BlockGeometry::For(4 * 10240, 35), CellStates(4, B)};  // three cells a row
  p.cells.Set(1, F);
  // Two rows of nine pixels from (12, 8): cell 1's bottom bevel, the strip, the next row.
  uint8_t out[2][9];
  p.Render(12, 8, 9, 2, &out[0][0], 9);
  for (int x = 0; x < 9; ++x) {
    const int mapX = 12 + x;
    const uint8_t cellRow =
        mapX < 30 ? static_cast<uint8_t>(1 + 3 * (mapX < 20 ? 1 : 0) + CellShadeIndex(mapX % 10, 8))
                  : 0;
    EXPECT_EQ(out[0][x], cellRow) << x;
  }
  EXPECT_EQ(out[1][0], 1 + 3 + CellShadeIndex(2, 9));  // y 9 is still row 0: cell 1's last line
  EXPECT_EQ(p.PixelAt(15, 5), CellPixel(F, 5, 5));
  EXPECT_EQ(p.PixelAt(32, 5), kBlockBackground);   // strip
  EXPECT_EQ(p.PixelAt(15, 15), kBlockBackground);  // rest of the last row
  EXPECT_EQ(p.PixelAt(5, 25), kBlockBackground);   // below the map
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

TEST(BlockGeometry, ExtremeSizesDoNotOverflow) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  const BlockGeometry g = BlockGeometry::For(max, 994);
  EXPECT_EQ(g.cells, max / 10240 + 1);
  EXPECT_EQ(g.rows, g.cells / 99 + (g.cells % 99 != 0 ? 1 : 0));
}

}  // namespace
}  // namespace halvoreen
