#include "dialogs/spinedit.h"

#include <QLineEdit>

#include "store/baseoptions.h"

namespace halvoreen {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  // Leaving the box with an out-of-range number clamps it instead of restoring the old value.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  // Every bound has fewer digits; more would only overflow.
  lineEdit()->setMaxLength(9);
}

void TSpinEdit::SetBlank() {
  if (!blankAllowed_) return;
  blank_ = true;
  lineEdit()->clear();
}

bool TSpinEdit::IsBlank() const { return blankAllowed_ && lineEdit()->text().isEmpty(); }

QValidator::State TSpinEdit::validate(QString& input, int&) const {
  // The spin box shows what this says: an empty text allowed to be empty is kept, not replaced
  // by a number.
  blank_ = blankAllowed_ && input.isEmpty();
  if (blank_) return QValidator::Acceptable;
  if (input.isEmpty()) return QValidator::Intermediate;
  // Digits only; any count of them may be typed, the range is applied when the box is left.
  for (QChar c : input)
    if (!c.isDigit() || c.unicode() > '9') return QValidator::Invalid;
  bool ok = false;
  const int value = input.toInt(&ok);
  return ok && value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                        : QValidator::Intermediate;
}

void TSpinEdit::fixup(QString& input) const {
  input = QString::number(NumberBoxValue(input.toStdString(), minimum(), maximum()));
}

QString TSpinEdit::textFromValue(int value) const {
  return blank_ ? QString() : QSpinBox::textFromValue(value);
}

int TSpinEdit::valueFromText(const QString& text) const {
  return text.isEmpty() ? value() : QSpinBox::valueFromText(text);
}

void TSpinEdit::stepBy(int steps) {
  // An arrow on an empty box starts from the number the box last held (its least at first).
  blank_ = false;
  QSpinBox::stepBy(steps);
  lineEdit()->setText(QSpinBox::textFromValue(value()));
}

}  // namespace halvoreen
