#include "dialogs/updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace halvoreen {

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_ = new QToolButton(this);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setIconSize(QSize(7, 7));
    layout->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  setFixedSize(17, 22);
}

void TUpDown::SetAssociate(QLineEdit* box) {
  if (box_ == box) return;
  if (box_) box_->removeEventFilter(this);
  box_ = box;
  if (box_) box_->installEventFilter(this);
}

void TUpDown::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
}

int TUpDown::Position() const {
  if (box_) {
    bool ok = false;
    const int typed = box_->text().trimmed().toInt(&ok);
    if (ok) position_ = typed;
  }
  position_ = std::clamp(position_, min_, max_);
  return position_;
}

void TUpDown::Step(int delta) {
  if (!isEnabled()) return;
  position_ = std::clamp(Position() + delta, min_, max_);
  if (box_) box_->setText(QString::number(position_));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  // The arrow keys in the attached box act as the buttons.
  // The event type is looked at first: while the box is being destroyed it is no QLineEdit any
  // more, and comparing it with box_ would convert it to one.
  if (event->type() == QEvent::KeyPress && watched == box_.data() && box_->isEnabled() &&
      !box_->isReadOnly()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace halvoreen
