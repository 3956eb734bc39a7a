/*
 * Sends the job dialogs' error and note messages to a process-wide hook when one is set, otherwise
 * to a Qt message box. An error waits in exec(), while a note opens at once and deletes itself
 * when answered.
 */
#include "dialogs/dialogmessage.h"

#include <QMessageBox>

namespace halvoreen {

DialogMessageHook& DialogMessageBoxHook() {
  static DialogMessageHook hook;
  return hook;
}

void ShowDialogError(QWidget* parent, const QString& caption, const QString& text) {
  if (const DialogMessageHook& hook = DialogMessageBoxHook()) {
    hook(parent, caption, text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("DialogErrorBox"));
  box.exec();
}

void ShowDialogNote(QWidget* parent, const QString& caption, const QString& text) {
  if (const DialogMessageHook& hook = DialogMessageBoxHook()) {
    hook(parent, caption, text);
    return;
  }
  // The box is made on the heap because open() returns at once; WA_DeleteOnClose frees it after
  // the answer.
  auto* box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("DialogNoteBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace halvoreen
