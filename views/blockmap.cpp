/*
 * Turns a job's size and block positions into a map of 10 x 10 pixel cells, packed two bits to a
 * cell, and paints any window of a map as palette indices taken from a tile table built once.
 * BlockMap keeps per slot only the maps that progress steps may change. Pin makes an entry from
 * the block keys on first use, Complete shrinks it to its geometry, and Stored rebuilds any other
 * map from the keys. The map on view is a separate copy: Step paints it with running cells, while
 * the stored map only gains finished ones.
 */
#include "views/blockmap.h"

#include <algorithm>
#include <cstring>

#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/numbers.h"

namespace halvoreen {
namespace {

// Moves each of the blue, green and red bytes towards the given value by num / den of the
// distance, truncating. Example: Scale(0x7FCE23, 1, 2, 255) takes red 127 to 255 + (127 - 255) / 2
// = 191.
uint32_t Scale(uint32_t rgb, int num, int den, int towards) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int c = static_cast<int>((rgb >> shift) & 0xFF);
    const int v = towards + (c - towards) * num / den;
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

uint32_t Face(CellKind kind) {
  switch (kind) {
    case CellKind::Finish:
      return kCellFinishFace;
    case CellKind::Run:
      return kCellRunFace;
    default:
      return kCellBlankFace;
  }
}

// Rounds towards minus infinity, also for negative numerators (keys of a damaged record).
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The palette indices of each tile, row by row.
struct Tiles {
  // Index 1 + 3 * k + shade follows the CellKind value k, which matches the order in which
  // BlockPalette lays out Blank, Finish and Run.
  uint8_t pixels[3][kCellPixels][kCellPixels];
  Tiles() {
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < kCellPixels; ++y)
        for (int x = 0; x < kCellPixels; ++x)
          pixels[k][y][x] = static_cast<uint8_t>(1 + 3 * k + CellShadeIndex(x, y));
  }
};
const Tiles& TileTable() {
  static const Tiles tiles;
  return tiles;
}

}  // namespace

CellPos BlockGeometry::Position(int64_t cell) const {
  if (cellsPerRow <= 0) return {};
  // Example: with 100 cells per row, cell 250 sits at x 500, y 20.
  return {static_cast<int>(cell % cellsPerRow) * kCellPixels, (cell / cellsPerRow) * kCellPixels};
}

int64_t BlockGeometry::CellAt(int x, int64_t y) const {
  if (x < 0 || y < 0 || cellsPerRow <= 0 || x >= cellsPerRow * kCellPixels) return -1;
  const int64_t c = (y / kCellPixels) * cellsPerRow + x / kCellPixels;
  return c < cells ? c : -1;
}

BlockGeometry BlockGeometry::For(int64_t size, int mapWidth) {
  BlockGeometry g;
  g.mapWidth = mapWidth > 0 ? mapWidth : 0;
  g.cellsPerRow = g.mapWidth / kCellPixels;
  // A size of 0 or less leaves 0 cells and 0 rows.
  if (size <= 0) return g;
  // Rounded up so that a partial cell still shows: 25,000 bytes give 2 + 1 = 3 cells.
  g.cells = size / kBytesPerCell + (size % kBytesPerCell != 0);
  // A map narrower than one cell still lays the cells out one per row.
  const int perRow = g.cellsPerRow > 0 ? g.cellsPerRow : 1;
  g.cellsPerRow = perRow;
  g.rows = (g.cells + perRow - 1) / perRow;
  return g;
}

int CellShadeIndex(int x, int y) {
  // Light owns the top and left strips up to the diagonal of each corner it shares with dark.
  if ((y < 2 && x < kCellPixels - y) || (x < 2 && y < kCellPixels - x)) return 0;
  // Example: pixel (8, 1) is light but (9, 1) is dark.
  if (y >= kCellPixels - 2 || x >= kCellPixels - 2) return 2;
  return 1;
}

std::array<uint32_t, 3> CellShades(CellKind kind) {
  const uint32_t face = Face(kind);
  // Light lies halfway to white; dark keeps 11/20 of each channel, so green 0xCE becomes 206 * 11
  // / 20 = 113.
  return {Scale(face, 1, 2, 255), face, Scale(face, 11, 20, 0)};
}

uint32_t CellPixel(CellKind kind, int x, int y) { return CellShades(kind)[CellShadeIndex(x, y)]; }

std::array<uint32_t, kBlockPaletteSize> BlockPalette() {
  std::array<uint32_t, kBlockPaletteSize> palette{kBlockBackground};
  int i = 1;
  for (CellKind kind : {CellKind::Blank, CellKind::Finish, CellKind::Run})
    for (uint32_t c : CellShades(kind)) palette[i++] = c;
  return palette;
}

CellStates::CellStates(int64_t count, CellKind fill) : count_(std::max<int64_t>(count, 0)) {
  bits_.assign(static_cast<size_t>((count_ + 3) / 4), 0);
  Fill(0, count_, fill);
}

void CellStates::Set(int64_t cell, CellKind kind) {
  // cell must lie in [0, size()); cell 6 uses bits 4 and 5 of byte 1.
  uint8_t& byte = bits_[static_cast<size_t>(cell >> 2)];
  const int shift = static_cast<int>(cell & 3) * 2;
  byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (static_cast<int>(kind) << shift));
}

void CellStates::Fill(int64_t from, int64_t to, CellKind kind) {
  from = std::max<int64_t>(from, 0);
  to = std::min(to, count_);
  // Single cells up to a byte boundary, whole bytes, then the rest.
  for (; from < to && (from & 3) != 0; ++from) Set(from, kind);
  // Example: from 3 to 14 sets cell 3 alone, memsets bytes 1 and 2 (cells 4 to 11) with the kind
  // repeated in all four fields, then sets cells 12 and 13.
  const int64_t wholeEnd = from + ((to - from) & ~int64_t{3});
  if (wholeEnd > from) {
    const auto k = static_cast<uint8_t>(kind);
    const auto pattern = static_cast<uint8_t>(k | k << 2 | k << 4 | k << 6);
    std::memset(bits_.data() + (from >> 2), pattern, static_cast<size_t>((wholeEnd - from) >> 2));
    from = wholeEnd;
  }
  for (; from < to; ++from) Set(from, kind);
}

BlockSpans BlockSpansOf(const JobStore& store, const std::string& jobKey) {
  BlockSpans spans;
  const JobRecordView rec(store, jobKey);
  for (int k = 0; k < kBlocksPerJob; ++k) {
    spans[k].position = rec.Integer(ConnKey(jobkey::kBeginPos, k), 0) + rec.BlockDone(k);
    spans[k].end = rec.Integer(ConnKey(jobkey::kEndPos, k), 0);
  }
  return spans;
}

CellStates DrawOldCells(int64_t size, const BlockSpans& spans) {
  // The width only serves the cell count, which does not depend on it.
  const int64_t cells = BlockGeometry::For(size, kCellPixels).cells;
  int64_t sum = 0;
  for (const BlockSpan& s : spans) sum += s.position + s.end;
  if (sum == 0) return CellStates(cells, CellKind::Blank);
  CellStates out(cells, CellKind::Finish);
  // The cells with p < c * 10240 < e: from the first start above p to the last start below e.
  for (const BlockSpan& s : spans) {
    // Example: p 15,000 and e 40,960 give first 2 and last 3, so cells 2 and 3 turn blank. Fill
    // clamps a negative first, and the min below clamps a last past the end.
    const int64_t first = FloorDiv(s.position, kBytesPerCell) + 1;
    const int64_t last = FloorDiv(s.end - 1, kBytesPerCell);
    if (first <= last) out.Fill(first, std::min(last, cells - 1) + 1, CellKind::Blank);
  }
  return out;
}

void BlockPicture::Render(int64_t x0, int64_t y0, int width, int height, uint8_t* out,
                          size_t stride) const {
  const Tiles& tiles = TileTable();
  const int64_t cellsWide = static_cast<int64_t>(geometry.cellsPerRow) * kCellPixels;
  // The columns of cells in view: [left, right) in map pixels.
  const int64_t left = std::max<int64_t>(x0, 0);
  const int64_t right = std::min<int64_t>(x0 + width, cellsWide);
  for (int j = 0; j < height; ++j) {
    uint8_t* line = out + static_cast<size_t>(j) * stride;
    // Background goes in first, so lines outside the map, columns past its cells and the rest of a
    // short last row stay at index 0.
    std::memset(line, 0, static_cast<size_t>(width));
    const int64_t y = y0 + j;
    if (y < 0 || y >= geometry.height() || left >= right) continue;
    const int64_t row = y / kCellPixels;
    const int ty = static_cast<int>(y % kCellPixels);
    const int64_t rowFirst = row * geometry.cellsPerRow;
    const int64_t rowEnd = std::min(rowFirst + geometry.cellsPerRow, geometry.cells);
    for (int64_t x = left; x < right;) {
      const int64_t cell = rowFirst + x / kCellPixels;
      if (cell >= rowEnd) break;  // the rest of the last row
      const int tx = static_cast<int>(x % kCellPixels);
      // n stops at the tile's right edge or the window's, so one memcpy copies a run from a single
      // tile row; out must hold height rows of width bytes at stride.
      const int n = static_cast<int>(std::min<int64_t>(kCellPixels - tx, right - x));
      const auto kind = static_cast<int>(cells.Get(cell));
      std::memcpy(line + (x - x0), &tiles.pixels[kind][ty][tx], static_cast<size_t>(n));
      x += n;
    }
  }
}

uint32_t BlockPicture::PixelAt(int x, int64_t y) const {
  uint8_t index = 0;
  Render(x, y, 1, 1, &index, 1);
  return BlockPalette()[index];
}

std::optional<BlockPicture> BlockMap::FromKeys(const BlockKeysOf& keys) const {
  if (!keys) return std::nullopt;
  const BlockKeys k = keys();
  // No reader, or a size of 0 or less, means the job has no map.
  if (k.size <= 0) return std::nullopt;
  return BlockPicture{BlockGeometry::For(k.size, mapWidth_), DrawOldCells(k.size, k.spans)};
}

BlockMap::Entry& BlockMap::Pin(int slot, const BlockKeysOf& keys) {
  auto it = kept_.find(slot);
  // An existing entry is returned as it is, even one whose keys gave no picture.
  if (it != kept_.end()) return it->second;
  return kept_.emplace(slot, Entry{FromKeys(keys), false}).first->second;
}

void BlockMap::Reset() {
  kept_.clear();
  ShowNothing();
}

void BlockMap::Release(int slot) {
  kept_.erase(slot);
  // Only the slot number is cleared; shown_ keeps its picture until the next Show or ShowNothing.
  if (slot == shownSlot_) shownSlot_ = -1;
}

void BlockMap::Keep(int slot, const BlockKeysOf& keys) {
  if (slot >= 0) Pin(slot, keys);
}

void BlockMap::Complete(int slot, const BlockKeysOf& keys) {
  if (slot < 0) return;
  Entry& e = Pin(slot, keys);
  if (!e.picture) return;
  e.complete = true;
  // The geometry stays, which is all Stored needs to rebuild an all-Finish map.
  e.picture->cells = CellStates();
}

void BlockMap::DrawNew(int slot, int64_t size, bool onView) {
  if (slot < 0 || size <= 0) return;
  const BlockGeometry g = BlockGeometry::For(size, mapWidth_);
  kept_[slot] = Entry{BlockPicture{g, CellStates(g.cells, CellKind::Blank)}, false};
  // The new entry is kept, so Show finds it without reading any keys.
  if (onView) Show(slot, nullptr);
}

BlockMap::StepResult BlockMap::Step(int slot, char kind, int64_t firstCell, int64_t lastCell,
                                    bool onView, const BlockKeysOf& keys) {
  StepResult out;
  if (lastCell < firstCell) return out;
  // The stored map takes the write; a map that was drawn from the keys is kept from now on.
  BlockPicture* stored = nullptr;
  if (slot >= 0) {
    Entry& e = Pin(slot, keys);
    if (e.picture && !e.complete) stored = &*e.picture;
  }
  // 'F' skips the view here because the view is replaced below by a copy of the stored map.
  BlockPicture* view = onView && shown_ && kind != 'F' ? &*shown_ : nullptr;
  // Cells past both maps change nothing.
  const int64_t storedCells = stored ? stored->cells.size() : 0;
  const int64_t viewCells = view ? view->cells.size() : 0;
  const int64_t from = std::max<int64_t>(firstCell, 0);
  // to may reach one past a map's last cell, so that cell can still be finished as i - 1.
  const int64_t to = std::min(lastCell, std::max(storedCells, viewCells));
  // Each index paints its view cell Run for 'B' (Finish otherwise) and finishes the cell before
  // it. First 3 and last 4 on a 5-cell view leave cells 2 and 3 finished and cell 4 running;
  // shownCells may list a cell twice.
  for (int64_t i = from; i <= to; ++i) {
    if (i < storedCells) stored->cells.Set(i, CellKind::Finish);
    if (!view) continue;
    if (i < viewCells) {
      view->cells.Set(i, kind == 'B' ? CellKind::Run : CellKind::Finish);
      out.shownCells.push_back(i);
    }
    if (i > 0 && i - 1 < viewCells) {
      view->cells.Set(i - 1, CellKind::Finish);
      out.shownCells.push_back(i - 1);
    }
  }
  if (kind == 'F' && onView) {
    out.replacedShown = true;
    Show(slot, keys);
  }
  return out;
}

bool BlockMap::Show(int slot, const BlockKeysOf& keys) {
  std::optional<BlockPicture> picture = Stored(slot, keys);
  if (!picture) {
    ShowNothing();
    return false;
  }
  shown_ = std::move(picture);
  shownSlot_ = slot;
  return true;
}

void BlockMap::ShowNothing() {
  shown_.reset();
  shownSlot_ = -1;
}

std::optional<BlockPicture> BlockMap::Stored(int slot, const BlockKeysOf& keys) const {
  if (slot < 0) return std::nullopt;
  auto it = kept_.find(slot);
  if (it == kept_.end()) return FromKeys(keys);
  const Entry& e = it->second;
  // A kept incomplete entry, or one without a picture, comes back as a copy.
  if (!e.picture || !e.complete) return e.picture;
  return BlockPicture{e.picture->geometry, CellStates(e.picture->geometry.cells, CellKind::Finish)};
}

size_t BlockMap::MemoryUse() const {
  size_t bytes = shown_ ? shown_->cells.MemoryUse() : 0;
  for (const auto& [slot, e] : kept_)
    bytes += sizeof(Entry) + (e.picture ? e.picture->cells.MemoryUse() : 0);
  return bytes;
}

bool ParseBlockStepName(const std::string& name, char& kind, int64_t& firstCell) {
  if (name.size() < 2) return false;
  // Example: "B12" gives kind 'B' and first cell 12; any first character is taken as the kind.
  auto v = ParseInteger(std::string_view(name).substr(1));
  if (!v) return false;
  kind = name[0];
  firstCell = *v;
  return true;
}

}  // namespace halvoreen
