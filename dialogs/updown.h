#pragma once
// An up-down control: two arrow buttons that step the whole number shown in the edit box they
// are attached to, within a range. One control can serve several boxes in turn (the hour and
// minute boxes of a schedule row share one); attaching keeps the box's text and the control's
// place.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace halvoreen {

class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* parent = nullptr);

  void SetAssociate(QLineEdit* box);
  QLineEdit* associate() const { return box_; }
  void SetRange(int min, int max);
  int minimum() const { return min_; }
  int maximum() const { return max_; }
  // The number in the box (the last position when the box holds no number), within the range.
  int Position() const;
  // One step up (+1) or down (-1); the box shows the result.
  void Step(int delta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QLineEdit> box_;
  QToolButton* up_;
  QToolButton* down_;
  int min_ = 0;
  int max_ = 100;
  mutable int position_ = 0;
};

}  // namespace halvoreen
