#pragma once
// The "Block" page: the scroll box SBoxBlock holding the image ImgBlock that shows the map of the
// job on view. One off-screen picture per view slot is kept current as data arrives (cells are
// copied as 10 x 10 tiles into an 8-bit image), so switching jobs shows a map at once.

#include <QImage>
#include <QScrollArea>

#include <vector>

#include "views/blockmap.h"

namespace halvoreen {

// ImgBlock: draws the shown picture at its top left, sized to it.
class BlockImageWidget : public QWidget {
  Q_OBJECT
 public:
  explicit BlockImageWidget(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  QImage& image() { return image_; }
  void UpdateCell(const BlockGeometry& g, int64_t cell);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

class BlockMapView : public QScrollArea {
  Q_OBJECT
 public:
  BlockMapView(int mapWidth, QWidget* parent = nullptr);

  BlockMap& model() { return model_; }
  // View slots (the job list's hooks).
  void Reset();
  void Release(int slot);
  void DrawOld(int slot, int64_t size, const BlockSpans& spans);
  // "NEW"; onView: the picture is shown at once.
  void DrawNew(int slot, int64_t size, bool onView);
  // A progress step; onView: the job is on view.
  void Step(int slot, char kind, int64_t firstCell, int64_t lastCell, bool onView);
  // Shows the slot's picture (scrolled to its top left when asked); a slot without picture gives
  // an empty map.
  void ShowSlot(int slot, bool toTopLeft = true);
  void ShowNothing();

  // For tests and screenshots.
  const QImage* SlotImage(int slot) const;
  const QImage& ShownImage() const { return image_->image(); }
  int shownSlot() const { return shownSlot_; }

  // Renders a whole picture as an 8-bit image.
  static QImage Render(const BlockPicture& picture);
  static void PaintCell(QImage& image, const BlockGeometry& g, int64_t cell, CellKind kind);

 private:
  void StoreImage(int slot, QImage image);

  BlockMap model_;
  std::vector<QImage> images_;
  BlockImageWidget* image_ = nullptr;
  std::vector<BlockGeometry> geometries_;
  int shownSlot_ = -1;
};

}  // namespace halvoreen
