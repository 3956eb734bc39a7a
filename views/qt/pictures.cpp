/*
 * Draws every small picture in code onto transparent square pixmaps, so no image files are needed
 * apart from the icon theme. Private shape painters take a pixel size and colours and scale all
 * coordinates as fractions of that size, so one shape serves both the 16-pixel row pictures and
 * the 24-pixel tool pictures. The public functions map a state, log level or command to a shape
 * and colour. CommandIcon prefers the desktop theme and falls back to DrawnCommandIcon. The
 * palette helpers decide between the light and dark sets of list colours, which LogPane applies
 * through LogListModel.
 */
#include "views/qt/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace halvoreen {
namespace {

// Size of the row pictures in lists (states, log levels, info rows).
constexpr int kSmall = 16;
// Size of the toolbar and menu command pictures.
constexpr int kTool = 24;

QPixmap Canvas(int size) {
  QPixmap pm(size, size);
  // Starts fully transparent, so only the drawn shape covers whatever lies behind the icon.
  pm.fill(Qt::transparent);
  return pm;
}

QPen Pen(const QColor& c, qreal w) {
  // Round caps and joins keep short strokes and corners soft at 16 pixels.
  return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPixmap Triangle(int size, const QColor& fill) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Margin of a fifth of the size; at 16 pixels the points are (3.2, 2.56), (12.8, 8) and (3.2,
  // 13.44), a triangle pointing right.
  const qreal m = size * 0.2;
  QPainterPath path;
  path.moveTo(m, m * 0.8);
  path.lineTo(size - m, size / 2.0);
  path.lineTo(m, size - m * 0.8);
  path.closeSubpath();
  // The outline is the fill colour darkened, so each shape keeps an edge on both light and dark
  // grounds.
  p.setPen(Pen(fill.darker(160), 1));
  p.setBrush(fill);
  p.drawPath(path);
  return pm;
}

QPixmap Square(int size, const QColor& fill) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // At 16 pixels, m = 3.52 gives a rounded square 8.96 pixels wide, centred.
  const qreal m = size * 0.22;
  p.setPen(Pen(fill.darker(160), 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), 2, 2);
  return pm;
}

QPixmap Bars(int size, const QColor& fill) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setPen(Pen(fill.darker(160), 1));
  p.setBrush(fill);
  // At 16 pixels, bars 3.52 wide and 9.6 tall start at x 3.2 and x 9.28.
  const qreal w = size * 0.22, m = size * 0.2;
  p.drawRect(QRectF(m, m, w, size - 2 * m));
  p.drawRect(QRectF(size - m - w, m, w, size - 2 * m));
  return pm;
}

QPixmap Clock(int size, const QColor& fill) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal m = 1.5;
  p.setPen(Pen(fill.darker(170), 1.2));
  p.setBrush(fill);
  // The face is inset 1.5 pixels, so the outline stays inside the canvas.
  p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
  p.setPen(Pen(Qt::white, 1.6));
  const QPointF c(size / 2.0, size / 2.0);
  // Hands run from the centre up to a quarter of the height and right to 0.72 of the width.
  p.drawLine(c, QPointF(c.x(), size * 0.25));
  p.drawLine(c, QPointF(size * 0.72, c.y()));
  return pm;
}

QPixmap Check(int size, const QColor& colour) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Stroke width scales with the size: about 2.3 pixels at 16.
  p.setPen(Pen(colour, size / 7.0));
  QPainterPath path;
  path.moveTo(size * 0.18, size * 0.55);
  path.lineTo(size * 0.42, size * 0.78);
  path.lineTo(size * 0.84, size * 0.24);
  p.drawPath(path);
  return pm;
}

QPixmap Letter(int size, const QColor& fill, const QString& text) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Pen(fill.darker(160), 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
  QFont f = p.font();
  f.setBold(true);
  // The int parameter truncates: 16 * 0.7 gives 11 pixels, 24 * 0.7 gives 16.
  f.setPixelSize(size * 0.7);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
  return pm;
}

QPixmap Arrow(int size, const QColor& colour, bool left) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Pen(colour, 2));
  const qreal y = size / 2.0, a = size * 0.2, b = size * 0.8;
  p.drawLine(QPointF(a, y), QPointF(b, y));
  // left puts the tip at the left end (a) with the barbs drawn back to the right; otherwise the
  // tip is at the right end (b).
  const qreal tip = left ? a : b, back = left ? a + size * 0.3 : b - size * 0.3;
  p.drawLine(QPointF(tip, y), QPointF(back, y - size * 0.28));
  p.drawLine(QPointF(tip, y), QPointF(back, y + size * 0.28));
  return pm;
}

QPixmap Plus(int size, const QColor& colour, bool twice) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Each cross is stroked twice, first a wider darkened line and then a narrower one in the
  // colour, leaving an outline; at 24 pixels the widths are 5 and 3.
  auto draw = [&](qreal cx, qreal cy, qreal r) {
    p.setPen(Pen(colour.darker(150), size / 6.0 + 1));
    p.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
    p.drawLine(QPointF(cx, cy - r), QPointF(cx, cy + r));
    p.setPen(Pen(colour, size / 6.0 - 1));
    p.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
    p.drawLine(QPointF(cx, cy - r), QPointF(cx, cy + r));
  };
  // twice draws two smaller overlapping crosses, upper left and lower right, instead of one
  // centred cross.
  if (twice) {
    draw(size * 0.36, size * 0.36, size * 0.22);
    draw(size * 0.66, size * 0.66, size * 0.22);
  } else {
    draw(size / 2.0, size / 2.0, size * 0.32);
  }
  return pm;
}

QPixmap Cross(int size, const QColor& colour) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Pen(colour, size / 6.0));
  const qreal a = size * 0.25, b = size * 0.75;
  p.drawLine(QPointF(a, a), QPointF(b, b));
  p.drawLine(QPointF(a, b), QPointF(b, a));
  return pm;
}

QPixmap Pencil(int size) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn about the centre, then turned 45 degrees, so the body and tip lie on the diagonal.
  p.translate(size / 2.0, size / 2.0);
  p.rotate(45);
  const qreal len = size * 0.75, w = size * 0.2;
  p.setPen(Pen(QColor(120, 80, 20), 1));
  p.setBrush(QColor(240, 190, 60));
  // The body covers the top three quarters of len; the tip triangle fills the remaining quarter.
  p.drawRect(QRectF(-w / 2, -len / 2, w, len * 0.75));
  QPainterPath tip;
  tip.moveTo(-w / 2, len * 0.25);
  tip.lineTo(w / 2, len * 0.25);
  tip.lineTo(0, len / 2);
  tip.closeSubpath();
  p.setBrush(QColor(250, 220, 170));
  p.drawPath(tip);
  return pm;
}

QPixmap Door(int size) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Pen(QColor(90, 60, 30), 1.2));
  p.setBrush(QColor(170, 120, 70));
  // The door covers the left part; the arrow leaves through its right edge to 0.9 of the width.
  p.drawRect(QRectF(size * 0.15, size * 0.12, size * 0.42, size * 0.76));
  p.setPen(Pen(QColor(200, 40, 40), 2));
  p.drawLine(QPointF(size * 0.5, size / 2.0), QPointF(size * 0.9, size / 2.0));
  p.drawLine(QPointF(size * 0.9, size / 2.0), QPointF(size * 0.75, size * 0.35));
  p.drawLine(QPointF(size * 0.9, size / 2.0), QPointF(size * 0.75, size * 0.65));
  return pm;
}

QPixmap Plug(int size) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Pen(QColor(40, 70, 120), 1.2));
  p.setBrush(QColor(120, 160, 220));
  // The body in the upper part, then a stem and a cross line below it.
  p.drawRoundedRect(QRectF(size * 0.15, size * 0.2, size * 0.7, size * 0.45), 2, 2);
  p.drawLine(QPointF(size / 2.0, size * 0.65), QPointF(size / 2.0, size * 0.82));
  p.drawLine(QPointF(size * 0.3, size * 0.82), QPointF(size * 0.7, size * 0.82));
  return pm;
}

}  // namespace

QIcon StatePicture(int state, bool failed) {
  // failed only matters for state 0; other states ignore it.
  if (failed && state == 0) return QIcon(Letter(kSmall, QColor(210, 40, 40), QStringLiteral("!")));
  switch (state) {
    case 0:
      return QIcon(Square(kSmall, QColor(150, 150, 150)));
    case 1:
      return QIcon(Triangle(kSmall, QColor(40, 170, 60)));
    case 2:
      return QIcon(Bars(kSmall, QColor(240, 160, 30)));
    case 3:
      return QIcon(Clock(kSmall, QColor(60, 110, 200)));
    case 4:
      return QIcon(Check(kSmall, QColor(30, 140, 40)));
    // Unknown states give an empty icon.
    default:
      return {};
  }
}

QIcon LogLevelPicture(int icon) {
  switch (icon) {
    case 0:
      return QIcon(Arrow(kSmall, QColor(30, 90, 200), false));
    case 1:
      return QIcon(Arrow(kSmall, QColor(30, 140, 50), true));
    case 3:
      return QIcon(Letter(kSmall, QColor(210, 40, 40), QStringLiteral("!")));
    // Level 2 and any other value share the info picture.
    default:
      return QIcon(Letter(kSmall, QColor(70, 120, 200), QStringLiteral("i")));
  }
}

bool IsDarkPalette(const QPalette& palette) {
  // Compares the lightness of text against base, so a palette counts as dark by contrast, whatever
  // its hues.
  return palette.color(QPalette::Text).lightness() > palette.color(QPalette::Base).lightness();
}

QColor ListBackground(const QPalette& palette) {
  // Only light palettes get the fixed pale ground; on a dark one it would sit behind light text.
  return IsDarkPalette(palette) ? palette.color(QPalette::Base) : QColor(254, 254, 224);
}

QColor LogRowColour(int icon, bool dark) {
  // The same level-to-hue choice as LogLevelPicture: 0, 1 and 3 have their own colours, and every
  // other level shares the last one.
  if (dark) {
    switch (icon) {
      case 0:
        return QColor(22, 52, 60);
      case 1:
        return QColor(26, 58, 30);
      case 3:
        return QColor(92, 30, 30);
      default:
        return QColor(58, 38, 56);
    }
  }
  switch (icon) {
    case 0:
      return QColor(224, 250, 254);
    case 1:
      return QColor(237, 254, 238);
    case 3:
      return QColor(255, 200, 200);
    default:
      return QColor(251, 240, 249);
  }
}

QIcon InfoRowPicture() { return QIcon(Letter(kSmall, QColor(90, 140, 90), QStringLiteral("i"))); }

QIcon ConnectionButtonPicture(int number) {
  // The shared plug, smaller, with the connection's number beside it.
  constexpr int kSize = 20;
  QPixmap pm = Canvas(kSize);
  QPainter p(&pm);
  // The plug is drawn at 12 pixels, not 20, so it sits in the top left and leaves room for the
  // number.
  p.drawPixmap(0, 0, Plug(12));
  QFont font = p.font();
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(20, 40, 90));
  // The number is aligned to the bottom right of the rectangle from (4, 3), overlapping the plug's
  // lower right.
  p.drawText(QRect(4, 3, kSize - 4, kSize - 3), Qt::AlignRight | Qt::AlignBottom,
             QString::number(number));
  return QIcon(pm);
}

QIcon CommandIcon(CommandPicture which) {
  // The desktop's icon theme where it has the picture; the drawn one otherwise.
  const char* name = nullptr;
  switch (which) {
    case CommandPicture::Start:
      name = "media-playback-start";
      break;
    case CommandPicture::Stop:
      name = "media-playback-stop";
      break;
    case CommandPicture::Add:
      name = "list-add";
      break;
    case CommandPicture::Edit:
      name = "document-properties";
      break;
    case CommandPicture::AddBatch:
      name = "document-new";
      break;
    case CommandPicture::Delete:
      name = "edit-delete";
      break;
    case CommandPicture::Exit:
      name = "application-exit";
      break;
    case CommandPicture::Preferences:
      name = "preferences-system";
      break;
    case CommandPicture::Help:
      name = "help-contents";
      break;
    case CommandPicture::Zip:
      name = "package-x-generic";
      break;
  }
  // The drawn fallback is built on every call, even when the theme has the named icon.
  return QIcon::fromTheme(QString::fromLatin1(name), DrawnCommandIcon(which));
}

QIcon DrawnCommandIcon(CommandPicture which) {
  switch (which) {
    case CommandPicture::Start:
      return QIcon(Triangle(kTool, QColor(40, 170, 60)));
    case CommandPicture::Stop:
      return QIcon(Square(kTool, QColor(210, 50, 50)));
    case CommandPicture::Add:
      return QIcon(Plus(kTool, QColor(50, 160, 60), false));
    case CommandPicture::Edit:
      return QIcon(Pencil(kTool));
    case CommandPicture::AddBatch:
      return QIcon(Plus(kTool, QColor(50, 110, 200), true));
    case CommandPicture::Delete:
      return QIcon(Cross(kTool, QColor(200, 40, 40)));
    case CommandPicture::Exit:
      return QIcon(Door(kTool));
    case CommandPicture::Preferences:
      return QIcon(Letter(kTool, QColor(120, 120, 120), QStringLiteral("P")));
    case CommandPicture::Help:
      return QIcon(Letter(kTool, QColor(60, 110, 200), QStringLiteral("?")));
    case CommandPicture::Zip:
      return QIcon(Letter(kTool, QColor(180, 140, 40), QStringLiteral("Z")));
  }
  // Reached only by a value outside the listed commands; it gives an empty icon.
  return {};
}

QPixmap SplashPicture(int width, int height) {
  // Not cleared first: the gradient fill below covers every pixel.
  QPixmap pm(width, height);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, QColor(40, 90, 160));
  g.setColorAt(1, QColor(10, 30, 70));
  p.fillRect(pm.rect(), g);
  // A strip of block cells, as in the block map.
  for (int i = 0; i < 20; ++i) {
    // Twenty cells: the first 13 in one colour, the 14th in a second, the last six in a third.
    // Cell i starts at x 40 + 14 * i, so the strip runs from 40 to 318 at any width.
    const QColor c =
        i < 13 ? QColor(127, 206, 35) : (i == 13 ? QColor(251, 66, 79) : QColor(229, 229, 208));
    p.fillRect(QRect(40 + i * 14, height - 60, 12, 12), c);
  }
  QFont f = p.font();
  f.setPixelSize(38);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  // Title and subtitle rectangles span the full width and are centred there, at fixed heights from
  // the top.
  p.drawText(QRect(0, 40, width, 60), Qt::AlignCenter, QStringLiteral("Halvoreen"));
  f.setPixelSize(14);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRect(0, 100, width, 30), Qt::AlignCenter, QStringLiteral("Beta 0.30C"));
  return pm;
}

}  // namespace halvoreen
