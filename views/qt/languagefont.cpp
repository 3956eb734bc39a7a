/*
 * Gives one font, the application's default face at 12 pixels, to each label, group box, button,
 * item view and one-line edit under a window; only widgets that exist at the time of the call
 * receive it.
 */
#include "views/qt/languagefont.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace halvoreen {
namespace {

template <typename W>
void Give(QWidget* window, const QFont& font) {
  // findChildren searches all descendants by default, so controls nested in group boxes or pages
  // are reached too.
  for (W* w : window->findChildren<W*>()) w->setFont(font);
}

}  // namespace

void ApplyLanguageFont(QWidget* window) {
  if (!window) return;
  QFont font = QApplication::font();
  font.setPixelSize(12);
  Give<QLabel>(window, font);
  Give<QGroupBox>(window, font);
  Give<QAbstractButton>(window, font);
  Give<QAbstractItemView>(window, font);
  Give<QLineEdit>(window, font);
}

}  // namespace halvoreen
