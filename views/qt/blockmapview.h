#pragma once
// The "Block" page: the scroll box SBoxBlock whose viewport ImgBlock shows the map of the job on
// view, as big as the map and scrolled over it. Only the part on screen is painted, cell by cell
// from the model's states, so a file of many GiB costs no picture of its own.

#include <QAbstractScrollArea>
#include <QImage>

#include "views/blockmap.h"

namespace halvoreen {

class BlockMapView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit BlockMapView(int mapWidth, QWidget* parent = nullptr);

  BlockMap& model() { return model_; }
  const BlockMap& model() const { return model_; }
  // The job list's and the engine's steps; keys reads the job's size and block spans when the
  // model needs them.
  void Reset();
  void Release(int slot);
  void Keep(int slot, const BlockKeysOf& keys) { model_.Keep(slot, keys); }
  void Complete(int slot, const BlockKeysOf& keys) { model_.Complete(slot, keys); }
  // "NEW"; onView: the map is shown at once.
  void DrawNew(int slot, int64_t size, bool onView);
  // A progress step; onView: the job is on view.
  void Step(int slot, char kind, int64_t firstCell, int64_t lastCell, bool onView,
            const BlockKeysOf& keys);
  // Shows the slot's map (scrolled to its top left when asked); a slot without a map gives an
  // empty map.
  void ShowSlot(int slot, const BlockKeysOf& keys, bool toTopLeft = true);
  void ShowNothing();
  int shownSlot() const { return model_.shownSlot(); }

  // The size of the map on view in pixels, 0 x 0 for none.
  int64_t ShownWidth() const;
  int64_t ShownHeight() const;
  // Scrolls so that map pixel (x, y) is at the top left of the view, as far as the map allows.
  void ScrollTo(int64_t x, int64_t y);
  // The map on view's pixels [x, x + width) x [y, y + height), as painted.
  QImage Render(int64_t x, int64_t y, int width, int height) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void Shown(bool toTopLeft);
  void UpdateScrollBars();

  BlockMap model_;
};

}  // namespace halvoreen
