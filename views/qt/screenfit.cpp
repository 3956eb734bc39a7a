/*
 * Fits windows to the screen under them. FitRect clips a rectangle to an area and moves it inside,
 * AvailableArea picks the screen's usable area, and KeepOnScreen applies both to a window.
 * FitDialog measures a dialog after layout, wraps one content widget in a scroll area when the
 * dialog would exceed the screen less a frame allowance, then fixes and centres the dialog.
 */
#include "views/qt/screenfit.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

namespace halvoreen {

QRect FitRect(const QRect& wanted, const QRect& available) {
  // An empty area (no screen) leaves the rectangle unchanged.
  if (available.isEmpty()) return wanted;
  const int width = std::min(wanted.width(), available.width());
  const int height = std::min(wanted.height(), available.height());
  // right() is left + width - 1, hence the + 1. For example, wanted (100, 50, 800, 600) in (0, 0,
  // 1024, 500) gives height 500, x clamp(100, 0, 224) = 100 and y clamp(50, 0, 0) = 0.
  const int x = std::clamp(wanted.x(), available.left(), available.right() - width + 1);
  const int y = std::clamp(wanted.y(), available.top(), available.bottom() - height + 1);
  return QRect(x, y, width, height);
}

QRect AvailableArea(const QWidget* widget) {
  QScreen* screen = nullptr;
  if (widget) screen = QGuiApplication::screenAt(widget->geometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void KeepOnScreen(QWidget* window) {
  const QRect fitted = FitRect(window->geometry(), AvailableArea(window));
  // resize and move are only called when the value actually changes.
  if (fitted.size() != window->size()) window->resize(fitted.size());
  if (fitted.topLeft() != window->pos()) window->move(fitted.topLeft());
}

void FitDialog(QDialog* dialog, QWidget* content) {
  dialog->adjustSize();
  const QRect available = AvailableArea(dialog);
  // The frame the window manager adds is not known before the first show: some room for it.
  const QSize room = available.isEmpty() ? dialog->size() : available.size() - QSize(16, 40);
  QLayout* layout = dialog->layout();
  if (layout && content && (dialog->width() > room.width() || dialog->height() > room.height())) {
    const int at = layout->indexOf(content);
    if (at >= 0) {
      const QSize natural = content->sizeHint();
      auto* scroll = new QScrollArea(dialog);
      scroll->setObjectName(QStringLiteral("FitScroll"));
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      layout->removeWidget(content);
      scroll->setWidget(content);
      if (auto* box = qobject_cast<QBoxLayout*>(layout))
        box->insertWidget(at, scroll, 1);
      else
        layout->addWidget(scroll);
      // outside is the part of the dialog around the content: margins, buttons and other rows.
      const QSize outside = dialog->size() - natural;
      // The scroll area asks for the content's natural size, capped to what fits in room beside
      // outside, and never less than 100 × 100.
      scroll->setMinimumSize(
          std::max(std::min(natural.width(), room.width() - outside.width()), 100),
          std::max(std::min(natural.height(), room.height() - outside.height()), 100));
      // Clears any minimum left from the first layout, so adjustSize can shrink to the scroll
      // area's minimum.
      dialog->setMinimumSize(0, 0);
      dialog->adjustSize();
    }
  }
  // Bounded again in case the dialog is still larger than room with no content to scroll.
  QSize size = dialog->size().boundedTo(room);
  dialog->setFixedSize(size);
  if (!available.isEmpty()) dialog->move(available.center() - dialog->rect().center());
}

}  // namespace halvoreen
