#pragma once
// What the options dialogs share: being shown without waiting (the main window disabled and
// NoDialogOpen cleared until the dialog closes, the dialog freed then), their captions as
// designed in the form passed through the language table at the first show, and the message
// boxes they ask and tell through (replaceable by tests).

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QObject;

namespace halvoreen {

// Shows the dialog and returns at once; when it closes the main window is enabled again,
// *noDialogOpen set and the dialog deleted.
void ShowWithoutWaiting(QDialog* dialog, QWidget* mainWindow, bool* noDialogOpen);

// The captions of a form as designed: window title, labels, buttons, group boxes, tab texts and
// table headings, recorded when made and translated by Translate().
class FormCaptions {
 public:
  explicit FormCaptions(QWidget* form);
  void Translate() const;

 private:
  QWidget* form_;
  QString title_;
  std::vector<std::pair<QPointer<QObject>, QString>> texts_;
  std::vector<std::pair<QPointer<QObject>, std::vector<QString>>> lists_;  // tabs, headings
};

// The message boxes of a dialog: a question with Yes and No, and a notice.
struct OptionsMessages {
  std::function<bool(QWidget* parent, const QString& caption, const QString& text)> ask;
  std::function<void(QWidget* parent, const QString& caption, const QString& text)> tell;
  std::function<void(QWidget* parent, const QString& caption, const QString& text)> warn;
  // Real message boxes.
  static OptionsMessages Boxes();
};

}  // namespace halvoreen
