#include "dialogs/spinedit.h"

#include <QLineEdit>

namespace halvoreen {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

void TSpinEdit::SetBlank() {
  if (!blankAllowed_) return;
  blank_ = true;
  lineEdit()->clear();
}

bool TSpinEdit::IsBlank() const { return blankAllowed_ && lineEdit()->text().trimmed().isEmpty(); }

QValidator::State TSpinEdit::validate(QString& input, int& pos) const {
  // The spin box shows what this says: an empty text is kept as it is, not replaced by a number.
  blank_ = blankAllowed_ && input.trimmed().isEmpty();
  if (blank_) return QValidator::Acceptable;
  return QSpinBox::validate(input, pos);
}

QString TSpinEdit::textFromValue(int value) const {
  return blank_ ? QString() : QSpinBox::textFromValue(value);
}

int TSpinEdit::valueFromText(const QString& text) const {
  return text.trimmed().isEmpty() ? value() : QSpinBox::valueFromText(text);
}

void TSpinEdit::stepBy(int steps) {
  // An arrow on an empty box starts from the number the box last held (its least at first).
  blank_ = false;
  QSpinBox::stepBy(steps);
  lineEdit()->setText(QSpinBox::textFromValue(value()));
}

}  // namespace halvoreen
