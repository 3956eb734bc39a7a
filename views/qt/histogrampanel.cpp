#include "views/qt/histogrampanel.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace halvoreen {

// Keeps a scrolling speed chart as an RGB32 image drawn inside a sunken frame. The constructor
// lays down the black background and three maroon grid lines. Each Tick shifts the image right,
// may draw a new bar near its left edge, and repaints.
HistogramPanel::HistogramPanel(int chartWidth, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("PnlHistogram"));
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  // The image is drawn at y = 1, so one extra pixel of height leaves room for the frame line above
  // it.
  setFixedHeight(kChartHeight + 1);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  chart_ = QImage(std::max(chartWidth, 8), kChartHeight, QImage::Format_RGB32);
  chart_.fill(Qt::black);
  const QRgb maroon = qRgb(128, 0, 0);
  for (int q = 1; q <= 3; ++q) {
    // With kChartHeight 24, the lines fall on rows 6, 12 and 18.
    QRgb* line = reinterpret_cast<QRgb*>(chart_.scanLine(q * kChartHeight / 4));
    std::fill(line, line + chart_.width(), maroon);
  }
}

void HistogramPanel::Tick(std::optional<int> bar) {
  const int w = chart_.width();
  for (int y = 0; y < chart_.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(chart_.scanLine(y));
    // The source and destination overlap, so memmove is needed; the rightmost five columns fall
    // off.
    std::memmove(line + 5, line, sizeof(QRgb) * (w - 5));  // columns 0..4 keep what they had
  }
  if (bar && *bar > 0) {
    QPainter p(&chart_);
    p.setPen(QPen(QColor(0, 255, 0), 4, Qt::SolidLine, Qt::FlatCap));
    // A 4-pixel flat-capped pen centred on x = 7 covers columns 5 to 8, rising *bar pixels from
    // the bottom; a taller bar is clipped by the image.
    p.drawLine(QPointF(7, kChartHeight), QPointF(7, kChartHeight - *bar));
  }
  update();
}

void HistogramPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  p.drawImage(QPoint(1, 1), chart_);
}

}  // namespace halvoreen
