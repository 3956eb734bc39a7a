#pragma once
// The splash window (TfrmSplash): a borderless 365 x 243 picture, centred, taking no input.

#include <QWidget>

class QLabel;

namespace halvoreen {

class TfrmSplash : public QWidget {
  Q_OBJECT
 public:
  TfrmSplash();
  // Shows the picture and keeps the event loop running for ms milliseconds.
  void ShowFor(int ms);

 private:
  QLabel* ImgBegin_;
};

}  // namespace halvoreen
