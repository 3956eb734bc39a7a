// Entry of the desktop program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/appinfo.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(halvoreen::kAppTitle);
  QMainWindow window;
  window.setWindowTitle(halvoreen::kAppTitle);
  window.setCentralWidget(new QLabel(QStringLiteral("The desktop window is under construction.")));
  window.resize(640, 480);
  window.show();
  return app.exec();
}
