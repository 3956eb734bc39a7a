#include "dialogs/deletejob.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "views/qt/languagefont.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

QString Tr(const char* text) { return QString::fromStdString(T(text)); }

}  // namespace

TfrmDeleteJob::TfrmDeleteJob(std::string& dialogText, bool& deleteFiles, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dialogText_(dialogText),
      deleteFiles_(deleteFiles) {
  setObjectName(QStringLiteral("frmDeleteJob"));
  resize(398, 88);
  lblDeleteJob_ = new QLabel(this);
  lblDeleteJob_->setObjectName(QStringLiteral("lblDeleteJob"));
  cboxDelUncompJob_ = new QCheckBox(this);
  cboxDelUncompJob_->setObjectName(QStringLiteral("cboxDelUncompJob"));
  cboxDelUncompJob_->setChecked(true);
  btnOk_ = new QPushButton(this);
  btnOk_->setObjectName(QStringLiteral("BtnOk"));
  btnOk_->setDefault(true);
  btnCancel_ = new QPushButton(this);
  btnCancel_->setObjectName(QStringLiteral("BtnCancel"));
  connect(btnOk_, &QPushButton::clicked, this, &TfrmDeleteJob::BtnOkClick);
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmDeleteJob::BtnCancelClick);
  // Escape acts as "Cancel".
  connect(this, &QDialog::rejected, this, [this] { dialogText_.clear(); });
}

bool TfrmDeleteJob::Confirm(QWidget* mainWindow, std::string& dialogText, bool& deleteFiles,
                            bool* noDialogOpen) {
  if (noDialogOpen) *noDialogOpen = false;
  if (mainWindow) mainWindow->setEnabled(false);
  {
    TfrmDeleteJob dialog(dialogText, deleteFiles, mainWindow);
    dialog.setEnabled(true);
    dialog.exec();
  }
  if (noDialogOpen) *noDialogOpen = true;
  if (mainWindow) mainWindow->setEnabled(true);
  return !dialogText.empty();
}

void TfrmDeleteJob::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (arranged_) return;
  arranged_ = true;
  ApplyLanguageFont(this);
  setWindowTitle(Tr("Delete Job"));
  lblDeleteJob_->setText(Tr("Delete Selected Jobs"));
  cboxDelUncompJob_->setText(Tr("Delete Uncompleted Jobs"));
  btnOk_->setText(Tr("OK"));
  btnCancel_->setText(Tr("Cancel"));
  Arrange();
}

void TfrmDeleteJob::Arrange() {
  // The label takes the addresses under its question and grows to fit; the window follows.
  QString text = lblDeleteJob_->text() + QString::fromStdString(dialogText_);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  lblDeleteJob_->setText(text);
  lblDeleteJob_->move(16, 12);
  lblDeleteJob_->adjustSize();
  const int h = lblDeleteJob_->height() + 120;
  const int w = std::max(lblDeleteJob_->width() + 90, 260);
  setFixedSize(w, h);
  cboxDelUncompJob_->adjustSize();
  cboxDelUncompJob_->move(16, h - 100);
  btnOk_->setGeometry(w / 2 - 85, h - 70, 75, 25);
  btnCancel_->setGeometry(w / 2 + 10, h - 70, 75, 25);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->availableGeometry();
    move(desk.center().x() - w / 2, desk.center().y() - h / 2 - 100);
  }
}

void TfrmDeleteJob::BtnOkClick() {
  deleteFiles_ = cboxDelUncompJob_->isChecked();
  accept();
}

void TfrmDeleteJob::BtnCancelClick() {
  dialogText_.clear();
  reject();
}

}  // namespace halvoreen
