// The block map on screen, pixel by pixel: what the view paints equals the picture the block
// map has always drawn (one full picture per job, cell by cell), for a table of block layouts
// and scroll positions, and while a job on view runs.
#include "views/qt/blockmapview.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <map>

#include "tests/app/qtapp.h"

namespace halvoreen {
namespace {

using namespace test;

constexpr int kMapWidth = 994;  // a 1024-pixel screen: 99 cells a row and a 4-pixel strip

// The block map drawn literally: a full picture per job as one cell kind per cell, advanced by
// the steps, and the map on view as a copy of one of them with its own running cells.
class FullPictures {
 public:
  struct Picture {
    BlockGeometry geometry;
    std::vector<CellKind> cells;
  };
  void DrawOld(int slot, int64_t size, const BlockSpans& spans) {
    Picture p{BlockGeometry::For(size, kMapWidth), {}};
    int64_t sum = 0;
    for (const BlockSpan& s : spans) sum += s.position + s.end;
    for (int64_t c = 0; c < p.geometry.cells; ++c) {
      bool open = false;
      for (const BlockSpan& s : spans) open = open || (s.position < c * 10240 && c * 10240 < s.end);
      p.cells.push_back(sum == 0 || open ? CellKind::Blank : CellKind::Finish);
    }
    pictures_[slot] = p;
  }
  void DrawNew(int slot, int64_t size) {
    const BlockGeometry g = BlockGeometry::For(size, kMapWidth);
    pictures_[slot] =
        Picture{g, std::vector<CellKind>(static_cast<size_t>(g.cells), CellKind::Blank)};
    shown_ = pictures_[slot];
  }
  void Show(int slot) { shown_ = pictures_.at(slot); }
  void Step(int slot, char kind, int64_t first, int64_t last, bool onView = true) {
    Picture& p = pictures_.at(slot);
    for (int64_t i = first; i <= last; ++i) {
      if (i < p.geometry.cells) p.cells[i] = CellKind::Finish;
      if (!onView) continue;
      if (kind == 'F') {
        shown_ = p;
        continue;
      }
      auto paint = [this](int64_t c, CellKind k) {
        if (c >= 0 && c < shown_.geometry.cells) shown_.cells[c] = k;
      };
      paint(i, kind == 'B' ? CellKind::Run : CellKind::Finish);
      if (i > 0) paint(i - 1, CellKind::Finish);
    }
  }
  uint32_t ShownPixel(int x, int64_t y) const {
    const int64_t c = shown_.geometry.CellAt(x, y);
    if (c < 0 || y >= shown_.geometry.height()) return kBlockBackground;
    return CellPixel(shown_.cells[c], x % 10, static_cast<int>(y % 10));
  }
  const Picture& shown() const { return shown_; }

 private:
  std::map<int, Picture> pictures_;
  Picture shown_;
};

struct StepCall {
  char kind;
  int64_t first, last;
};

struct Layout {
  const char* what;
  int64_t size;
  BlockSpans spans;
  bool fresh;  // the job's file was just made ("NEW"); else its map is drawn from its keys
  std::vector<StepCall> steps;
  int64_t scrollX, scrollY;  // -1: as far as the map goes
};

BlockSpans Spans(std::initializer_list<BlockSpan> list) {
  BlockSpans spans{};
  size_t k = 0;
  for (const BlockSpan& s : list) spans[k++] = s;
  return spans;
}

class BlockMapViewTest : public ::testing::Test {
 protected:
  BlockMapViewTest() {
    view_.resize(620, 330);
    view_.show();
  }
  // Every pixel of the view equals the full picture's pixel at the same scroll position.
  void ExpectSameAsFullPicture(const FullPictures& full, const std::string& what) {
    QCoreApplication::processEvents();
    const QImage shot = view_.viewport()->grab().toImage();
    const int64_t sx = view_.horizontalScrollBar()->value(),
                  sy = view_.verticalScrollBar()->value();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        const uint32_t want = full.ShownPixel(static_cast<int>(sx + x), sy + y);
        if ((shot.pixel(x, y) & 0xFFFFFFu) == want) continue;
        if (wrong++ == 0) first = " first at " + std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_EQ(wrong, 0) << what << first;
  }
  BlockKeysOf Keys(int64_t size, const BlockSpans& spans) {
    return [size, spans] { return BlockKeys{size, spans}; };
  }

  bool app_ = (TestApp(), true);
  BlockMapView view_{kMapWidth};
};

TEST_F(BlockMapViewTest, PaintsWhatTheFullPictureShowsForEveryLayout) {
  const int64_t gib20 = int64_t(20) << 30;
  BlockSpans twenty{};
  for (int k = 0; k < 10; ++k)
    twenty[k] = {gib20 / 10 * k + (gib20 / 10) * k / 10 + 12345 * k, gib20 / 10 * (k + 1)};
  const std::vector<Layout> layouts = {
      {"fresh, two rows, the second with one cell", 99 * 10240 + 1, {}, true, {}, 0, 0},
      {"half done", 200 * 10240, Spans({{100 * 10240 + 5000, 200 * 10240}}), false, {}, 0, 0},
      {"blocks with gaps",
       500 * 10240,
       Spans({{40 * 10240, 100 * 10240},
              {150 * 10240 + 7, 200 * 10240},
              {200 * 10240, 300 * 10240},
              {310 * 10240 - 1, 400 * 10240},
              {400 * 10240 + 10240 * 99, 500 * 10240}}),
       false,
       {},
       0,
       0},
      {"finished",
       300 * 10240,
       Spans({{150 * 10240, 150 * 10240}, {300 * 10240, 300 * 10240}}),
       false,
       {},
       0,
       0},
      {"running cells",
       600 * 10240,
       {},
       true,
       {{'B', 0, 0},
        {'B', 0, 1},
        {'B', 1, 2},
        {'B', 300, 301},
        {'E', 302, 303},
        {'B', 120, 120},
        {'E', 0, 0}},
       0,
       0},
      {"not a multiple of 10240 bytes",
       250 * 10240 + 777,
       Spans({{240 * 10240 + 500, 250 * 10240 + 777}}),
       false,
       {},
       -1,
       -1},
      {"20 GiB scrolled to its end",
       gib20,
       twenty,
       false,
       {{'B', 2097150, 2097150}, {'B', 2097100, 2097101}},
       -1,
       -1},
  };
  int slot = 0;
  for (const Layout& l : layouts) {
    FullPictures full;
    ++slot;
    if (l.fresh) {
      view_.Keep(slot, Keys(0, {}));
      view_.DrawNew(slot, l.size, true);
      full.DrawNew(slot, l.size);
    } else {
      if (!l.steps.empty()) view_.Keep(slot, Keys(l.size, l.spans));
      view_.ShowSlot(slot, Keys(l.size, l.spans));
      full.DrawOld(slot, l.size, l.spans);
      full.Show(slot);
    }
    for (const StepCall& s : l.steps) {
      view_.Step(slot, s.kind, s.first, s.last, true, Keys(l.size, l.spans));
      full.Step(slot, s.kind, s.first, s.last);
    }
    ASSERT_EQ(view_.ShownWidth(), kMapWidth) << l.what;
    ASSERT_EQ(view_.ShownHeight(), full.shown().geometry.height()) << l.what;
    view_.ScrollTo(l.scrollX < 0 ? view_.ShownWidth() : l.scrollX,
                   l.scrollY < 0 ? view_.ShownHeight() : l.scrollY);
    if (l.scrollY < 0) {
      // Scrolled to the end: the last row is at the bottom of the view (when the map is taller).
      EXPECT_EQ(view_.verticalScrollBar()->value(),
                std::max<int64_t>(0, view_.ShownHeight() - view_.viewport()->height()))
          << l.what;
    }
    ExpectSameAsFullPicture(full, l.what);
    if (l.scrollY == 0) {
      view_.ScrollTo(0, std::max<int64_t>(0, view_.ShownHeight() / 2 - 37));
      ExpectSameAsFullPicture(full, std::string(l.what) + ", scrolled half way");
    }
  }
}

TEST_F(BlockMapViewTest, ARunningJobOnViewAndAnotherJobTakeTurns) {
  FullPictures full;
  const int64_t size = 40 * 10240;
  const BlockSpans other = Spans({{20480, 61440}});
  full.DrawOld(2, 6 * 10240, other);
  view_.Keep(1, Keys(0, {}));
  view_.DrawNew(1, size, true);
  full.DrawNew(1, size);
  view_.Step(1, 'B', 3, 4, true, nullptr);
  full.Step(1, 'B', 3, 4);
  ExpectSameAsFullPicture(full, "running");
  EXPECT_EQ(view_.viewport()->grab().toImage().pixel(45, 5) & 0xFFFFFFu, kCellRunFace);

  // Another job on view while the first goes on writing: the first's stored map moves only.
  view_.ShowSlot(2, Keys(6 * 10240, other));
  full.Show(2);
  ExpectSameAsFullPicture(full, "other job");
  view_.Step(1, 'B', 5, 5, false, nullptr);
  full.Step(1, 'B', 5, 5, false);
  ExpectSameAsFullPicture(full, "other job after a step of the first");

  // Back to the first: its stored map, downloaded where the steps went and without running cells.
  view_.ShowSlot(1, nullptr);
  full.Show(1);
  ExpectSameAsFullPicture(full, "first job again");
  view_.Step(1, 'F', 0, 0, true, nullptr);
  full.Step(1, 'F', 0, 0);
  ExpectSameAsFullPicture(full, "complete");

  // A job without a size shows an empty map; so does a deleted job.
  view_.ShowSlot(3, Keys(0, {}));
  EXPECT_EQ(view_.ShownWidth(), 0);
  EXPECT_EQ(view_.ShownHeight(), 0);
  EXPECT_EQ(view_.viewport()->grab().toImage().pixel(5, 5) & 0xFFFFFFu, kBlockBackground);
  view_.Release(1);
  view_.ShowSlot(1, Keys(0, {}));
  EXPECT_EQ(view_.ShownHeight(), 0);
}

TEST_F(BlockMapViewTest, HoldsNoPictureOfItsOwn) {
  // A 20 GiB job on view costs its cells, 2 bits each, not a picture of 994 x 211,840 pixels.
  const int64_t size = int64_t(20) << 30;
  view_.ShowSlot(1, Keys(size, Spans({{size / 2, size}})));
  EXPECT_EQ(view_.ShownHeight(), 211840);
  EXPECT_LE(view_.model().MemoryUse(), 600u * 1024);
}

}  // namespace
}  // namespace halvoreen
