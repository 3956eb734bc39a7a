#pragma once
// The block map's model: cell geometry of a job's file (one 10 x 10 cell per 10,240 bytes), one
// stored picture per view slot as a list of cell kinds, and the cells a progress step paints in
// the stored picture and in the map on view. Plain arithmetic; a widget turns cells into pixels.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvoreen {

class JobStore;

inline constexpr int kCellPixels = 10;
inline constexpr int64_t kBytesPerCell = 10240;

// Colours as 0xRRGGBB.
inline constexpr uint32_t kBlockBackground = 0xFEFEE0;
inline constexpr uint32_t kCellBlankFace = 0xE5E5D0;
inline constexpr uint32_t kCellFinishFace = 0x7FCE23;
inline constexpr uint32_t kCellRunFace = 0xFB424F;

enum class CellKind : uint8_t { Blank = 0, Finish = 1, Run = 2 };

struct CellPos {
  int x = 0;
  int64_t y = 0;
};

struct BlockGeometry {
  int mapWidth = 0;      // pixels, screen width - 30
  int cellsPerRow = 0;   // C
  int64_t cells = 0;     // N
  int64_t rows = 0;      // R
  int width() const { return mapWidth; }
  int64_t height() const { return rows * kCellPixels; }
  CellPos Position(int64_t cell) const;
  // The cell drawn at pixel (x, y), or -1 for background.
  int64_t CellAt(int x, int64_t y) const;

  static BlockGeometry For(int64_t size, int mapWidth);
};

// The tile of a cell: two-pixel light bevel on top and left, two-pixel dark bevel on bottom and
// right, the face colour inside. x, y in 0..9.
uint32_t CellPixel(CellKind kind, int x, int y);
// The three colours of a tile (light, face, dark) in the order the tile index uses.
std::array<uint32_t, 3> CellShades(CellKind kind);
// 0 light, 1 face, 2 dark: which shade a tile pixel takes.
int CellShadeIndex(int x, int y);

struct BlockPicture {
  BlockGeometry geometry;
  std::vector<CellKind> cells;  // N entries
  // The colour of pixel (x, y) of the picture.
  uint32_t PixelAt(int x, int64_t y) const;
};

// One block k of the job record: position reached p_k = beginpos + currsize and end e_k.
struct BlockSpan {
  int64_t position = 0;
  int64_t end = 0;
};
using BlockSpans = std::array<BlockSpan, 10>;
BlockSpans BlockSpansOf(const JobStore& store, const std::string& jobKey);

struct CellPaint {
  int64_t cell;
  CellKind kind;
};

// What one progress step paints.
struct BlockStepPaints {
  std::vector<CellPaint> stored;  // into the slot's picture (when it exists)
  std::vector<CellPaint> shown;   // into the map on view (job on view only)
  bool replaceShown = false;      // "F": the map on view becomes a copy of the slot's picture
};

class BlockMap {
 public:
  explicit BlockMap(int mapWidth) : mapWidth_(mapWidth) {}
  int mapWidth() const { return mapWidth_; }

  void Reset() { pictures_.clear(); }  // every slot dropped
  void Release(int slot);
  const BlockPicture* Picture(int slot) const;

  // "NEW": every cell blank. Nothing (and no picture) for a size of 0 or less or no slot.
  const BlockPicture* DrawNew(int slot, int64_t size);
  // "OLD": cell c blank when some block has p_k < c * 10240 < e_k, else downloaded; every cell
  // blank when all positions and ends are 0.
  const BlockPicture* DrawOld(int slot, int64_t size, const BlockSpans& spans);

  // A write reported as kind ('B', 'E', 'F') with its first cell and end mark. Cells beyond the
  // picture are not painted into it.
  BlockStepPaints Step(int slot, char kind, int64_t firstCell, int64_t lastCell, bool onView);

 private:
  BlockPicture* Fresh(int slot, int64_t size);

  int mapWidth_;
  std::vector<std::optional<BlockPicture>> pictures_;
};

// Splits a step name ("B12") into its kind and first cell; false when it is not of that form.
bool ParseBlockStepName(const std::string& name, char& kind, int64_t& firstCell);

}  // namespace halvoreen
