#include "views/qt/programicon.h"

#include <QPainter>
#include <QSvgRenderer>

// The resource is compiled into a static library: its initialiser runs only when named.
static void InitIconResource() { Q_INIT_RESOURCE(icons); }

namespace halvoreen {
namespace {

const QString kIconPath = QStringLiteral(":/icons/halvoreen.svg");

QSvgRenderer& Renderer() {
  static QSvgRenderer* renderer = [] {
    InitIconResource();
    return new QSvgRenderer(kIconPath);
  }();
  return *renderer;
}

}  // namespace

QPixmap ProgramPicture(int size) {
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  Renderer().render(&painter, QRectF(0, 0, size, size));
  return picture;
}

QIcon ProgramIcon() {
  QIcon icon;
  // Drawn per size, so that small sizes are not a blurred copy of a large one.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(ProgramPicture(size));
  return icon;
}

}  // namespace halvoreen
