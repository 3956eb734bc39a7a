// Build tool: draws the program icon's SVG as PNG files of the icon theme's sizes,
// <out>/hicolor/<n>x<n>/apps/halvoreen.png, for installation beside the scalable SVG.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ICON.svg OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  // The offscreen platform lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "%s: not a usable SVG picture\n", argv[1]);
    return 1;
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so parts the SVG leaves unpainted stay clear in the PNG.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    // The painter is ended before the save, so all drawing has reached the image.
    painter.end();
    const QString folder =
        QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    // Exit code 1 covers read and write failures; 2 is reserved for wrong usage.
    if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/halvoreen.png"))) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
