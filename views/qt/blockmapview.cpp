#include "views/qt/blockmapview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <cstring>

namespace halvoreen {
namespace {

// Colour table of the 8-bit pictures: 0 background, then light, face, dark of each cell kind.
QList<QRgb> ColourTable() {
  QList<QRgb> table{0xFF000000u | kBlockBackground};
  for (CellKind kind : {CellKind::Blank, CellKind::Finish, CellKind::Run})
    for (uint32_t c : CellShades(kind)) table.push_back(0xFF000000u | c);
  return table;
}

// The tile of each kind as colour-table indices.
struct Tiles {
  uchar pixels[3][kCellPixels][kCellPixels];
  Tiles() {
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < kCellPixels; ++y)
        for (int x = 0; x < kCellPixels; ++x)
          pixels[k][y][x] = static_cast<uchar>(1 + 3 * k + CellShadeIndex(x, y));
  }
};
const Tiles& TileTable() {
  static const Tiles tiles;
  return tiles;
}

}  // namespace

BlockImageWidget::BlockImageWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ImgBlock"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(0, 0);
}

void BlockImageWidget::SetImage(const QImage& image) {
  image_ = image;
  resize(image_.size());
  update();
}

void BlockImageWidget::UpdateCell(const BlockGeometry& g, int64_t cell) {
  const CellPos pos = g.Position(cell);
  update(pos.x, static_cast<int>(pos.y), kCellPixels, kCellPixels);
}

void BlockImageWidget::paintEvent(QPaintEvent* event) {
  if (image_.isNull()) return;
  QPainter p(this);
  const QRect r = event->rect() & image_.rect();
  p.drawImage(r.topLeft(), image_, r);
}

BlockMapView::BlockMapView(int mapWidth, QWidget* parent) : QScrollArea(parent), model_(mapWidth) {
  setObjectName(QStringLiteral("SBoxBlock"));
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(0xFF000000u | kBlockBackground));
  setPalette(pal);
  setBackgroundRole(QPalette::Window);
  viewport()->setAutoFillBackground(true);
  viewport()->setPalette(pal);
  image_ = new BlockImageWidget;
  setWidget(image_);
}

QImage BlockMapView::Render(const BlockPicture& picture) {
  const BlockGeometry& g = picture.geometry;
  QImage image(g.width(), static_cast<int>(g.height()), QImage::Format_Indexed8);
  if (image.isNull()) return image;
  image.setColorTable(ColourTable());
  image.fill(0);
  for (int64_t c = 0; c < g.cells; ++c) PaintCell(image, g, c, picture.cells[c]);
  return image;
}

void BlockMapView::PaintCell(QImage& image, const BlockGeometry& g, int64_t cell, CellKind kind) {
  if (cell < 0 || cell >= g.cells || image.isNull()) return;
  const CellPos pos = g.Position(cell);
  if (pos.x + kCellPixels > image.width() || pos.y + kCellPixels > image.height()) return;
  const auto& tile = TileTable().pixels[static_cast<int>(kind)];
  for (int y = 0; y < kCellPixels; ++y)
    std::memcpy(image.scanLine(static_cast<int>(pos.y) + y) + pos.x, tile[y], kCellPixels);
}

void BlockMapView::StoreImage(int slot, QImage image) {
  if (slot < 0) return;
  if (slot >= static_cast<int>(images_.size())) {
    images_.resize(slot + 1);
    geometries_.resize(slot + 1);
  }
  images_[slot] = std::move(image);
  const BlockPicture* p = model_.Picture(slot);
  geometries_[slot] = p ? p->geometry : BlockGeometry{};
}

void BlockMapView::Reset() {
  model_.Reset();
  images_.clear();
  geometries_.clear();
  ShowNothing();
}

void BlockMapView::Release(int slot) {
  model_.Release(slot);
  if (slot >= 0 && slot < static_cast<int>(images_.size())) {
    images_[slot] = QImage();
    geometries_[slot] = BlockGeometry{};
  }
  if (slot == shownSlot_) shownSlot_ = -1;
}

void BlockMapView::DrawOld(int slot, int64_t size, const BlockSpans& spans) {
  const BlockPicture* p = model_.DrawOld(slot, size, spans);
  if (p) StoreImage(slot, Render(*p));
}

void BlockMapView::DrawNew(int slot, int64_t size, bool onView) {
  const BlockPicture* p = model_.DrawNew(slot, size);
  if (!p) return;
  StoreImage(slot, Render(*p));
  if (onView) ShowSlot(slot);
}

void BlockMapView::Step(int slot, char kind, int64_t firstCell, int64_t lastCell, bool onView) {
  const BlockStepPaints paints = model_.Step(slot, kind, firstCell, lastCell, onView);
  if (slot >= 0 && slot < static_cast<int>(images_.size()) && !images_[slot].isNull()) {
    for (const CellPaint& c : paints.stored) PaintCell(images_[slot], geometries_[slot], c.cell, c.kind);
  }
  if (!onView) return;
  if (paints.replaceShown) {
    ShowSlot(slot, false);
    return;
  }
  const BlockPicture* p = model_.Picture(slot);
  if (!p || image_->image().isNull()) return;
  for (const CellPaint& c : paints.shown) {
    PaintCell(image_->image(), p->geometry, c.cell, c.kind);
    image_->UpdateCell(p->geometry, c.cell);
  }
}

void BlockMapView::ShowSlot(int slot, bool toTopLeft) {
  const QImage* picture = SlotImage(slot);
  if (!picture) {
    ShowNothing();
    return;
  }
  shownSlot_ = slot;
  QImage copy = *picture;
  copy.detach();  // the shown map gets its own running cells
  image_->SetImage(copy);
  if (!toTopLeft) return;
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

void BlockMapView::ShowNothing() {
  shownSlot_ = -1;
  image_->SetImage(QImage());
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

const QImage* BlockMapView::SlotImage(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(images_.size()) || images_[slot].isNull()) return nullptr;
  return &images_[slot];
}

}  // namespace halvoreen
