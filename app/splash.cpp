/*
 * Builds the fixed-size splash window with its picture, centred on the primary screen. It is shown
 * for a set time by running a local event loop.
 */
#include "app/splash.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "views/qt/pictures.h"

namespace halvoreen {

TfrmSplash::TfrmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmSplash"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(365, 243);
  ImgBegin_ = new QLabel(this);
  ImgBegin_->setObjectName(QStringLiteral("ImgBegin"));
  ImgBegin_->setGeometry(rect());
  ImgBegin_->setPixmap(SplashPicture(width(), height()));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TfrmSplash::ShowFor(int ms) {
  show();
  // repaint paints at once, so the picture is on screen before the wait begins.
  repaint();
  QEventLoop wait;
  QTimer::singleShot(ms, &wait, &QEventLoop::quit);
  wait.exec();
}

}  // namespace halvoreen
