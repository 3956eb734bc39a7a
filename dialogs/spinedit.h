#pragma once
// A number box with arrows (the preferences' numbers, the job dialogs' Timeout, Retry delay and
// Receive buffer): whole numbers only, typed freely; a number outside the range (or no number)
// is brought to the nearest bound (the lower one for no number) when the box is left. With
// blanks allowed (the batch edit, where an empty box means "leave as it is") the box may also be
// empty, and stays so until a number is typed or an arrow pressed.

#include <QSpinBox>

namespace halvoreen {

class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  void SetBlankAllowed(bool allowed) { blankAllowed_ = allowed; }
  // Empties the box (blanks allowed only).
  void SetBlank();
  bool IsBlank() const;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  void stepBy(int steps) override;

 private:
  bool blankAllowed_ = false;
  mutable bool blank_ = false;
};

}  // namespace halvoreen
