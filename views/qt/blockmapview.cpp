/*
 * Paints the BlockMap model's shown map on demand inside a scroll area. Each scroll bar spans the
 * map's pixel size less the viewport's. Each paint renders only the exposed rectangle into an
 * 8-bit indexed image coloured by the block palette. Engine steps reach the model first; the view
 * then either re-shows the whole map or invalidates only the changed cells that fall inside the
 * viewport. Shown() is the shared tail after the map on view changes: it recomputes the ranges,
 * optionally returns to the top left, and repaints.
 */
#include "views/qt/blockmapview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>

namespace halvoreen {
namespace {

QList<QRgb> ColourTable() {
  QList<QRgb> table;
  // Each palette entry gets full alpha, so index i paints as opaque palette colour i.
  for (uint32_t c : BlockPalette()) table.push_back(0xFF000000u | c);
  return table;
}

// Scroll bar values are int, so map offsets are clamped to INT_MAX.
constexpr int64_t kMaxScroll = std::numeric_limits<int>::max();

}  // namespace

BlockMapView::BlockMapView(int mapWidth, QWidget* parent)
    : QAbstractScrollArea(parent), model_(mapWidth) {
  setObjectName(QStringLiteral("SBoxBlock"));
  viewport()->setObjectName(QStringLiteral("ImgBlock"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(0xFF000000u | kBlockBackground));
  setPalette(pal);
  setBackgroundRole(QPalette::Window);
  viewport()->setPalette(pal);
  // Every pixel of the view is painted: background and cells.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // With no map shown, both ranges come out as 0.
  UpdateScrollBars();
}

int64_t BlockMapView::ShownWidth() const {
  return model_.shown() ? model_.shown()->geometry.width() : 0;
}

int64_t BlockMapView::ShownHeight() const {
  return model_.shown() ? model_.shown()->geometry.height() : 0;
}

void BlockMapView::UpdateScrollBars() {
  const QSize view = viewport()->size();
  horizontalScrollBar()->setRange(
      0, static_cast<int>(std::clamp<int64_t>(ShownWidth() - view.width(), 0, kMaxScroll)));
  horizontalScrollBar()->setPageStep(view.width());
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setRange(
      0, static_cast<int>(std::clamp<int64_t>(ShownHeight() - view.height(), 0, kMaxScroll)));
  verticalScrollBar()->setPageStep(view.height());
  verticalScrollBar()->setSingleStep(20);
}

void BlockMapView::Reset() {
  model_.Reset();
  Shown(true);
}

void BlockMapView::Release(int slot) { model_.Release(slot); }

void BlockMapView::DrawNew(int slot, int64_t size, bool onView) {
  model_.DrawNew(slot, size, onView);
  if (onView) Shown(true);
}

void BlockMapView::Step(int slot, char kind, int64_t firstCell, int64_t lastCell, bool onView,
                        const BlockKeysOf& keys) {
  const BlockMap::StepResult r = model_.Step(slot, kind, firstCell, lastCell, onView, keys);
  // The map on view was replaced: the scroll position is kept, and the ranges and the whole
  // viewport are redone.
  if (r.replacedShown) {
    Shown(false);
    return;
  }
  if (r.shownCells.empty() || !model_.shown()) return;
  const BlockGeometry& g = model_.shown()->geometry;
  const int64_t left = horizontalScrollBar()->value(), top = verticalScrollBar()->value();
  const QRect visible = viewport()->rect();
  for (int64_t cell : r.shownCells) {
    const CellPos pos = g.Position(cell);
    const int64_t y = pos.y - top;
    // A cell whose row lies wholly above or below the viewport is skipped. At y = -kCellPixels it
    // is out; one pixel lower, its last row shows.
    if (y + kCellPixels <= 0 || y >= visible.height()) continue;
    const QRect rect(static_cast<int>(pos.x - left), static_cast<int>(y), kCellPixels, kCellPixels);
    // Only each changed cell's square is invalidated, so a burst of steps does not repaint the
    // whole viewport.
    if (rect.intersects(visible)) viewport()->update(rect);
  }
}

void BlockMapView::ShowSlot(int slot, const BlockKeysOf& keys, bool toTopLeft) {
  model_.Show(slot, keys);
  Shown(toTopLeft);
}

void BlockMapView::ShowNothing() {
  model_.ShowNothing();
  Shown(true);
}

void BlockMapView::Shown(bool toTopLeft) {
  UpdateScrollBars();
  if (toTopLeft) {
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
  }
  viewport()->update();
}

void BlockMapView::ScrollTo(int64_t x, int64_t y) {
  horizontalScrollBar()->setValue(static_cast<int>(std::clamp<int64_t>(x, 0, kMaxScroll)));
  verticalScrollBar()->setValue(static_cast<int>(std::clamp<int64_t>(y, 0, kMaxScroll)));
}

QImage BlockMapView::Render(int64_t x, int64_t y, int width, int height) const {
  // Sizes are forced to at least 1, so the image is never null and bits() has a buffer.
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_Indexed8);
  image.setColorTable(ColourTable());
  if (model_.shown()) {
    // bytesPerLine is passed because Qt pads each scan line to a 4-byte boundary, which can make a
    // line longer than the width.
    model_.shown()->Render(x, y, image.width(), image.height(), image.bits(),
                           static_cast<size_t>(image.bytesPerLine()));
  } else {
    // With no map, every pixel takes colour table index 0.
    image.fill(0);
  }
  return image;
}

void BlockMapView::paintEvent(QPaintEvent* event) {
  const QRect r = event->rect();
  if (r.isEmpty()) return;
  QPainter painter(viewport());
  // Viewport coordinates plus the scroll values give map coordinates; they are added as int64_t.
  painter.drawImage(r.topLeft(),
                    Render(horizontalScrollBar()->value() + int64_t{r.x()},
                           verticalScrollBar()->value() + int64_t{r.y()}, r.width(), r.height()));
}

void BlockMapView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// The scroll position is read at paint time, so scrolling repaints the whole viewport instead of
// moving pixels.
void BlockMapView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace halvoreen
