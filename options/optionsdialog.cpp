/*
 * Helpers shared by the options dialogs. ShowWithoutWaiting shows a dialog without a modal loop:
 * it disables the main window, then undoes that and frees the dialog once the dialog finishes.
 * FormCaptions records the designed texts once, so Translate always starts from them and never
 * translates a translated text. OptionsMessages wraps the message boxes behind replaceable
 * functions.
 */
#include "options/optionsdialog.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>

#include "store/translation.h"

namespace halvoreen {

namespace {

QString Tr(const QString& text) { return QString::fromStdString(T(text.toStdString())); }

}  // namespace

void ShowWithoutWaiting(QDialog* dialog, QWidget* mainWindow, bool* noDialogOpen) {
  if (noDialogOpen) *noDialogOpen = false;
  // The QPointer becomes null if the main window is deleted first, so the finished handler does
  // not touch a deleted window.
  QPointer<QWidget> main(mainWindow);
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, main, noDialogOpen] {
    if (noDialogOpen) *noDialogOpen = true;
    if (main) main->setEnabled(true);
    dialog->deleteLater();
  });
  if (main) main->setEnabled(false);
  // A window of its own: enabled while the main window, its parent, is not.
  dialog->setEnabled(true);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

// Texts are recorded as designed. Each QPointer turns null if its widget is deleted later, and
// qobject_cast then skips it in Translate.
FormCaptions::FormCaptions(QWidget* form) : form_(form), title_(form->windowTitle()) {
  for (QLabel* w : form->findChildren<QLabel*>()) texts_.emplace_back(w, w->text());
  for (QAbstractButton* w : form->findChildren<QAbstractButton*>())
    if (!w->text().isEmpty()) texts_.emplace_back(w, w->text());
  for (QGroupBox* w : form->findChildren<QGroupBox*>()) texts_.emplace_back(w, w->title());
  for (QTabWidget* w : form->findChildren<QTabWidget*>()) {
    std::vector<QString> tabs;
    for (int i = 0; i < w->count(); ++i) tabs.push_back(w->tabText(i));
    lists_.emplace_back(w, std::move(tabs));
  }
  for (QTableWidget* w : form->findChildren<QTableWidget*>()) {
    std::vector<QString> headings;
    // A column with no header item records an empty heading.
    for (int i = 0; i < w->columnCount(); ++i)
      headings.push_back(w->horizontalHeaderItem(i) ? w->horizontalHeaderItem(i)->text()
                                                    : QString());
    lists_.emplace_back(w, std::move(headings));
  }
}

void FormCaptions::Translate() const {
  form_->setWindowTitle(Tr(title_));
  for (const auto& [object, text] : texts_) {
    if (auto* label = qobject_cast<QLabel*>(object))
      label->setText(Tr(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
      button->setText(Tr(text));
    else if (auto* group = qobject_cast<QGroupBox*>(object))
      group->setTitle(Tr(text));
  }
  for (const auto& [object, texts] : lists_) {
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
      // Stops at whichever count is smaller, in case tabs were added or removed after recording.
      for (int i = 0; i < tabs->count() && i < static_cast<int>(texts.size()); ++i)
        tabs->setTabText(i, Tr(texts[i]));
    } else if (auto* table = qobject_cast<QTableWidget*>(object)) {
      QStringList headings;
      for (const QString& text : texts) headings << Tr(text);
      table->setHorizontalHeaderLabels(headings);
    }
  }
}

OptionsMessages OptionsMessages::Boxes() {
  OptionsMessages m;
  m.ask = [](QWidget* parent, const QString& caption, const QString& text) {
    // No is the default button, so pressing Enter answers no.
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  m.tell = [](QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text);
  };
  m.warn = [](QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::critical(parent, caption, text);
  };
  return m;
}

}  // namespace halvoreen
