#pragma once
// A number box of the preferences: whole numbers only, typed freely; a number outside the range
// (or no number) is brought to the nearest bound (the lower one for no number) when the box is
// left or filled by the program.

#include <QSpinBox>

namespace halvoreen {

class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

}  // namespace halvoreen
