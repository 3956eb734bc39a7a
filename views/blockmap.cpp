#include "store/jobrecord.h"
#include "views/blockmap.h"

#include "store/jobstore.h"
#include "store/numbers.h"

namespace halvoreen {
namespace {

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
    case CellKind::Finish: return kCellFinishFace;
    case CellKind::Run: return kCellRunFace;
    default: return kCellBlankFace;
  }
}

}  // namespace

CellPos BlockGeometry::Position(int64_t cell) const {
  if (cellsPerRow <= 0) return {};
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
  if (size <= 0) return g;
  g.cells = (size + kBytesPerCell - 1) / kBytesPerCell;
  // A map narrower than one cell still lays the cells out one per row.
  const int perRow = g.cellsPerRow > 0 ? g.cellsPerRow : 1;
  g.cellsPerRow = perRow;
  g.rows = (g.cells + perRow - 1) / perRow;
  return g;
}

int CellShadeIndex(int x, int y) {
  // Light owns the top and left strips up to the diagonal of each corner it shares with dark.
  if ((y < 2 && x < kCellPixels - y) || (x < 2 && y < kCellPixels - x)) return 0;
  if (y >= kCellPixels - 2 || x >= kCellPixels - 2) return 2;
  return 1;
}

std::array<uint32_t, 3> CellShades(CellKind kind) {
  const uint32_t face = Face(kind);
  return {Scale(face, 1, 2, 255), face, Scale(face, 11, 20, 0)};
}

uint32_t CellPixel(CellKind kind, int x, int y) { return CellShades(kind)[CellShadeIndex(x, y)]; }

uint32_t BlockPicture::PixelAt(int x, int64_t y) const {
  const int64_t c = geometry.CellAt(x, y);
  if (c < 0) return kBlockBackground;
  return CellPixel(cells[c], x % kCellPixels, static_cast<int>(y % kCellPixels));
}

BlockSpans BlockSpansOf(const JobStore& store, const std::string& jobKey) {
  BlockSpans spans;
  const JobRecordView rec(store, jobKey);
  for (int k = 0; k < kBlocksPerJob; ++k) {
    spans[k].position = rec.Integer(ConnKey("beginpos", k), 0) + rec.Integer(ConnKey("currsize", k), 0);
    spans[k].end = rec.Integer(ConnKey("endpos", k), 0);
  }
  return spans;
}

void BlockMap::Release(int slot) {
  if (slot >= 0 && slot < static_cast<int>(pictures_.size())) pictures_[slot].reset();
}

const BlockPicture* BlockMap::Picture(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(pictures_.size()) || !pictures_[slot]) return nullptr;
  return &*pictures_[slot];
}

BlockPicture* BlockMap::Fresh(int slot, int64_t size) {
  if (slot < 0 || size <= 0) return nullptr;
  if (slot >= static_cast<int>(pictures_.size())) pictures_.resize(slot + 1);
  BlockPicture& p = pictures_[slot].emplace();
  p.geometry = BlockGeometry::For(size, mapWidth_);
  p.cells.assign(p.geometry.cells, CellKind::Blank);
  return &p;
}

const BlockPicture* BlockMap::DrawNew(int slot, int64_t size) { return Fresh(slot, size); }

const BlockPicture* BlockMap::DrawOld(int slot, int64_t size, const BlockSpans& spans) {
  BlockPicture* p = Fresh(slot, size);
  if (!p) return nullptr;
  int64_t sum = 0;
  for (const BlockSpan& s : spans) sum += s.position + s.end;
  if (sum == 0) return p;
  for (int64_t c = 0; c < p->geometry.cells; ++c) {
    const int64_t start = c * kBytesPerCell;
    bool open = false;
    for (const BlockSpan& s : spans) open = open || (s.position < start && start < s.end);
    p->cells[c] = open ? CellKind::Blank : CellKind::Finish;
  }
  return p;
}

BlockStepPaints BlockMap::Step(int slot, char kind, int64_t firstCell, int64_t lastCell, bool onView) {
  BlockStepPaints out;
  if (lastCell < firstCell) return out;
  BlockPicture* p = slot >= 0 && slot < static_cast<int>(pictures_.size()) && pictures_[slot]
                        ? &*pictures_[slot] : nullptr;
  for (int64_t i = firstCell; i <= lastCell; ++i) {
    if (p && i >= 0 && i < p->geometry.cells) {
      p->cells[i] = CellKind::Finish;
      out.stored.push_back({i, CellKind::Finish});
    }
    if (!onView) continue;
    if (kind == 'F') {
      out.replaceShown = true;
    } else if (kind == 'B') {
      out.shown.push_back({i, CellKind::Run});
      if (i > 0) out.shown.push_back({i - 1, CellKind::Finish});
    } else {
      out.shown.push_back({i, CellKind::Finish});
      if (i > 0) out.shown.push_back({i - 1, CellKind::Finish});
    }
  }
  return out;
}

bool ParseBlockStepName(const std::string& name, char& kind, int64_t& firstCell) {
  if (name.size() < 2) return false;
  auto v = ParseInteger(std::string_view(name).substr(1));
  if (!v) return false;
  kind = name[0];
  firstCell = *v;
  return true;
}

}  // namespace halvoreen
