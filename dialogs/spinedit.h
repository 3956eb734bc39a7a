#pragma once
// A number box with arrows (the job dialogs' Timeout, Retry delay and Receive buffer). Whole
// numbers only; a number outside the range is brought into it when the box loses the focus.
// With blanks allowed (the batch edit, where an empty box means "leave as it is") the box may
// also be empty, and stays so until a number is typed.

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
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  void stepBy(int steps) override;

 private:
  bool blankAllowed_ = false;
  mutable bool blank_ = false;
};

}  // namespace halvoreen
