#include "options/spinedit.h"

#include <QLineEdit>

#include "store/baseoptions.h"

namespace halvoreen {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  // Leaving the box with an out-of-range number clamps it instead of restoring the old value.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  // Every bound has fewer digits; more would only overflow.
  lineEdit()->setMaxLength(9);
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
  // Digits only; any count of them may be typed, the range is applied when the box is left.
  if (input.isEmpty()) return QValidator::Intermediate;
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

}  // namespace halvoreen
