#pragma once
// The block map's model: cell geometry of a job's file (one 10 x 10 cell per 10,240 bytes),
// cells kept as 2-bit states for the map on view and for the jobs that ran, and the pixels of
// any part of a map as palette indices for the widget that paints the visible part. A job's
// map that nothing painted is drawn from its block keys when it comes on view, so thousands of
// jobs and files of many GiB cost little memory while every map looks as it always did.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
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
  int mapWidth = 0;     // pixels, screen width - 30
  int cellsPerRow = 0;  // C
  int64_t cells = 0;    // N
  int64_t rows = 0;     // R
  int width() const { return mapWidth; }
  int64_t height() const { return rows * kCellPixels; }
  CellPos Position(int64_t cell) const;
  // The cell drawn at pixel (x, y), or -1 for background.
  int64_t CellAt(int x, int64_t y) const;
  bool operator==(const BlockGeometry&) const = default;

  static BlockGeometry For(int64_t size, int mapWidth);
};

// The tile of a cell: two-pixel light bevel on top and left, two-pixel dark bevel on bottom and
// right, the face colour inside. x, y in 0..9.
uint32_t CellPixel(CellKind kind, int x, int y);
// The three colours of a tile (light, face, dark) in the order the tile index uses.
std::array<uint32_t, 3> CellShades(CellKind kind);
// 0 light, 1 face, 2 dark: which shade a tile pixel takes.
int CellShadeIndex(int x, int y);

// The palette of painted maps: 0 the background, then light, face and dark of Blank, Finish
// and Run.
inline constexpr int kBlockPaletteSize = 10;
std::array<uint32_t, kBlockPaletteSize> BlockPalette();

// The cells of one map, four to a byte.
class CellStates {
 public:
  CellStates() = default;
  CellStates(int64_t count, CellKind fill);
  int64_t size() const { return count_; }
  CellKind Get(int64_t cell) const {
    return static_cast<CellKind>((bits_[static_cast<size_t>(cell >> 2)] >> ((cell & 3) * 2)) & 3);
  }
  void Set(int64_t cell, CellKind kind);
  // Cells [from, to) take kind.
  void Fill(int64_t from, int64_t to, CellKind kind);
  size_t MemoryUse() const { return bits_.capacity(); }
  bool operator==(const CellStates&) const = default;

 private:
  int64_t count_ = 0;
  std::vector<uint8_t> bits_;
};

// One block k of the job record: position reached p_k = beginpos + currsize and end e_k.
struct BlockSpan {
  int64_t position = 0;
  int64_t end = 0;
};
using BlockSpans = std::array<BlockSpan, 10>;
BlockSpans BlockSpansOf(const JobStore& store, const std::string& jobKey);

// The cells of the "OLD" drawing: cell c blank when some block has p_k < c * 10240 < e_k, else
// downloaded; every cell blank when all positions and ends are 0.
CellStates DrawOldCells(int64_t size, const BlockSpans& spans);

// A map: its geometry and its cells.
struct BlockPicture {
  BlockGeometry geometry;
  CellStates cells;
  // The palette indices of pixels [x0, x0 + width) x [y0, y0 + height) of the map, row by row
  // into out (rows of stride bytes); what lies outside the cells is background.
  void Render(int64_t x0, int64_t y0, int width, int height, uint8_t* out, size_t stride) const;
  // The colour of one pixel.
  uint32_t PixelAt(int x, int64_t y) const;
};

// What a job's map is drawn from when none of its cells are kept: its size and block spans.
struct BlockKeys {
  int64_t size = 0;
  BlockSpans spans{};
};
// Reads them when needed (only for a map that is not kept).
using BlockKeysOf = std::function<BlockKeys()>;

// The maps of the jobs by view slot. A slot's stored map is, as ever, the map drawn from the job's
// block keys ("OLD"), or blank from the creation of the partial file ("NEW"), advanced by the
// progress steps. Only maps that steps may change are kept: a job's from the moment it is
// about to run; a complete job's map is all downloaded and kept as that fact alone. Any other
// map is drawn from the keys when asked for, which gives the same cells since nothing changed
// them. The map on view is a copy of the stored map with its own running cells.
class BlockMap {
 public:
  explicit BlockMap(int mapWidth) : mapWidth_(mapWidth) {}
  int mapWidth() const { return mapWidth_; }

  void Reset();            // every slot dropped, nothing on view
  void Release(int slot);  // the job is deleted
  // The job is about to run: its map is kept from now on, as stored now.
  void Keep(int slot, const BlockKeysOf& keys);
  // The job completed: every cell of its map is downloaded.
  void Complete(int slot, const BlockKeysOf& keys);
  // "NEW": every cell blank. Nothing for a size of 0 or less or no slot. On view: shown at once.
  void DrawNew(int slot, int64_t size, bool onView);

  struct StepResult {
    std::vector<int64_t> shownCells;  // cells of the map on view that were painted
    bool replacedShown = false;       // "F": the map on view became a copy of the stored map
  };
  // A write reported as kind ('B', 'E', 'F') with its first cell and end mark. Cells beyond a
  // map are not painted into it.
  StepResult Step(int slot, char kind, int64_t firstCell, int64_t lastCell, bool onView,
                  const BlockKeysOf& keys);

  // Puts a copy of the slot's stored map on view; false, with nothing on view, when the slot
  // has no map.
  bool Show(int slot, const BlockKeysOf& keys);
  void ShowNothing();
  const std::optional<BlockPicture>& shown() const { return shown_; }
  int shownSlot() const { return shownSlot_; }

  // The slot's stored map (kept or drawn from the keys); none for a job without one.
  std::optional<BlockPicture> Stored(int slot, const BlockKeysOf& keys) const;
  bool Kept(int slot) const { return kept_.count(slot) != 0; }
  size_t MemoryUse() const;

 private:
  struct Entry {
    std::optional<BlockPicture> picture;  // cells dropped once complete
    bool complete = false;
  };
  std::optional<BlockPicture> FromKeys(const BlockKeysOf& keys) const;
  Entry& Pin(int slot, const BlockKeysOf& keys);

  int mapWidth_;
  std::unordered_map<int, Entry> kept_;
  std::optional<BlockPicture> shown_;
  int shownSlot_ = -1;
};

// Splits a step name ("B12") into its kind and first cell; false when it is not of that form.
bool ParseBlockStepName(const std::string& name, char& kind, int64_t& firstCell);

}  // namespace halvoreen
