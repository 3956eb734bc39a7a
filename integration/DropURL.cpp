/*
 * Builds the drop basket, a 36-pixel square window that is masked to its frame and to the
 * picture's opaque pixels. Mouse input on the picture label reaches the window through an event
 * filter, which moves the window, opens the shared tray menu or asks for the main window. The
 * TDropURLTarget member decides whether a drag is taken and yields the dropped link, and only a
 * drop that gives an address is signalled.
 */
#include "integration/DropURL.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>

#include "views/qt/programicon.h"

namespace halvoreen {
namespace {

constexpr int kPicture = 32;
constexpr int kFrame = 2;
// About 0.47, since setWindowOpacity takes a fraction from 0 to 1.
constexpr double kOpacity = 120.0 / 255.0;

}  // namespace

TfrmTray::TfrmTray(QMenu* trayMenu)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      trayMenu_(trayMenu) {
  setObjectName(QStringLiteral("frmTray"));
  setWindowTitle(QStringLiteral("Halvoreen Drop Basket"));
  // Closing the basket does not by itself end the program, even when it is the last window open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setAcceptDrops(true);
  // Each side is 32 + 2 × 2 = 36 pixels.
  setFixedSize(kPicture + 2 * kFrame, kPicture + 2 * kFrame);
  setWindowOpacity(kOpacity);

  imageTray_ = new QLabel(this);
  imageTray_->setObjectName(QStringLiteral("ImageTray"));
  imageTray_->setGeometry(kFrame, kFrame, kPicture, kPicture);
  const QPixmap picture = ProgramPicture(kPicture);
  imageTray_->setPixmap(picture);
  // Without this the label would take the mouse events, so eventFilter receives them first.
  imageTray_->installEventFilter(this);

  // What the picture leaves transparent is not part of the window (the frame always is), so
  // the desktop shows through also where nothing composes translucent windows.
  QRegion shape = QRegion(rect()) - QRegion(rect().adjusted(kFrame, kFrame, -kFrame, -kFrame));
  shape += QRegion(picture.mask()).translated(kFrame, kFrame);
  setMask(shape);
}

void TfrmTray::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPen pen(Qt::gray, kFrame);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  // A pen 2 pixels wide is centred on its line, so a rectangle inset by 1 places the stroke
  // exactly on the outer 2 pixels that the mask keeps.
  painter.drawRect(
      QRectF(rect()).adjusted(kFrame / 2.0, kFrame / 2.0, -kFrame / 2.0, -kFrame / 2.0));
}

bool TfrmTray::eventFilter(QObject* watched, QEvent* event) {
  if (watched != imageTray_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      ImageTrayMouseDown(static_cast<QMouseEvent*>(event));
      // Consumed so that the label does not handle the press as well.
      return true;
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Subtracting grabOffset_ keeps the point that was grabbed under the cursor while the window
      // follows it.
      if (dragging_ && (mouse->buttons() & Qt::LeftButton))
        move(mouse->globalPosition().toPoint() - grabOffset_);
      return true;
    }
    case QEvent::MouseButtonRelease:
      dragging_ = false;
      return true;
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Q_EMIT ShowMainWindowRequested();
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void TfrmTray::ImageTrayMouseDown(QMouseEvent* event) {
  // Any button but the left one, such as right or middle, opens the menu instead of starting a
  // move.
  if (event->button() != Qt::LeftButton) {
    PopupTrayMenu();
    return;
  }
  // The window manager's own move loop, as when a caption is dragged; by hand without one.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  grabOffset_ = event->globalPosition().toPoint() - pos();
}

void TfrmTray::PopupTrayMenu() {
  if (!trayMenu_) return;
  // The program comes to the front first, so that the menu closes when the user clicks away.
  activateWindow();
  // Lets the activation be handled before the menu pops up.
  QCoreApplication::processEvents();
  trayMenu_->popup(QCursor::pos());
}

void TfrmTray::dragEnterEvent(QDragEnterEvent* event) {
  if (!target_.DragEnter(event->mimeData())) {
    event->ignore();
    return;
  }
  // Accepting the enter event is what lets Qt deliver the move and drop events that follow; an
  // ignored one ends them for this drag.
  event->setDropAction(Qt::LinkAction);
  event->accept();
}

void TfrmTray::dragMoveEvent(QDragMoveEvent* event) {
  // Qt reaches this only after dragEnterEvent accepted, so every position over the basket is
  // accepted.
  event->setDropAction(Qt::LinkAction);
  event->accept();
}

void TfrmTray::dragLeaveEvent(QDragLeaveEvent* event) {
  target_.DragLeave();
  QWidget::dragLeaveEvent(event);
}

void TfrmTray::dropEvent(QDropEvent* event) {
  event->setDropAction(Qt::LinkAction);
  event->accept();
  const DroppedLink link = target_.Drop();
  // An empty address means nothing usable was dropped, and no signal is sent.
  if (link.address.isEmpty()) return;
  Q_EMIT LinkDropped(link.address, link.title);
}

}  // namespace halvoreen
