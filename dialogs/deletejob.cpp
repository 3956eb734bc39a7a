#include "dialogs/deletejob.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "store/translation.h"
#include "views/qt/languagefont.h"

namespace halvoreen {
namespace {

QString Tr(const char* text) { return QString::fromStdString(T(text)); }

// The addresses of the dialog text: CR LF CR LF, then one address a line.
QStringList Addresses(const std::string& dialogText) {
  QString text = QString::fromStdString(dialogText);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  // The two line breaks before the first address, and the one after the last.
  while (!lines.isEmpty() && lines.front().isEmpty()) lines.pop_front();
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

}  // namespace

TfrmDeleteJob::TfrmDeleteJob(std::string& dialogText, bool& deleteFiles, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dialogText_(dialogText),
      deleteFiles_(deleteFiles) {
  setObjectName(QStringLiteral("frmDeleteJob"));
  resize(398, 88);
  // The question and the box stay in view however many addresses there are: only the list of
  // addresses between them scrolls.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  lblDeleteJob_ = new QLabel(this);
  lblDeleteJob_->setObjectName(QStringLiteral("lblDeleteJob"));
  layout->addWidget(lblDeleteJob_);
  lstDeleteJobs_ = new QListWidget(this);
  lstDeleteJobs_->setObjectName(QStringLiteral("lstDeleteJobs"));
  lstDeleteJobs_->setSelectionMode(QAbstractItemView::NoSelection);
  lstDeleteJobs_->setFocusPolicy(Qt::NoFocus);
  lstDeleteJobs_->setTextElideMode(Qt::ElideNone);
  layout->addWidget(lstDeleteJobs_, 1);
  cboxDelUncompJob_ = new QCheckBox(this);
  cboxDelUncompJob_->setObjectName(QStringLiteral("cboxDelUncompJob"));
  cboxDelUncompJob_->setChecked(true);
  layout->addWidget(cboxDelUncompJob_);
  auto* buttons = new QHBoxLayout;
  btnOk_ = new QPushButton(this);
  btnOk_->setObjectName(QStringLiteral("BtnOk"));
  btnOk_->setDefault(true);
  btnCancel_ = new QPushButton(this);
  btnCancel_->setObjectName(QStringLiteral("BtnCancel"));
  buttons->addStretch(1);
  buttons->addWidget(btnOk_);
  buttons->addWidget(btnCancel_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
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
  const QStringList addresses = Addresses(dialogText_);
  lstDeleteJobs_->addItems(addresses);
  // The window fits the addresses as far as the screen allows; beyond that the list scrolls.
  QRect desk(0, 0, 1024, 768);
  if (QScreen* screen = QGuiApplication::primaryScreen()) desk = screen->availableGeometry();
  const int rows = lstDeleteJobs_->count();
  int textWidth = lblDeleteJob_->sizeHint().width();
  const QFontMetrics metrics(lstDeleteJobs_->font());
  for (const QString& address : addresses)
    textWidth = std::max(textWidth, metrics.horizontalAdvance(address) + 24);
  const int rowHeight = rows > 0 ? lstDeleteJobs_->sizeHintForRow(0) : 0;
  const int listHeight = rows * rowHeight + 2 * lstDeleteJobs_->frameWidth() + 4;
  // Room the window needs besides the list (question, box, buttons, margins and the frame the
  // window manager adds), kept free of the screen's height.
  const int others = lblDeleteJob_->sizeHint().height() + cboxDelUncompJob_->sizeHint().height() +
                     btnOk_->sizeHint().height() + 80;
  const int maxWidth = std::max(desk.width() * 9 / 10, 260);
  const int maxHeight = std::max(desk.height() * 9 / 10 - 40, others + rowHeight * 3);
  const int w = std::clamp(textWidth + 90, 398, maxWidth);
  const int h = std::min(others + listHeight, maxHeight);
  lstDeleteJobs_->setMinimumHeight(std::min(listHeight, rowHeight * 3 + 8));
  setFixedSize(w, h);
  // Centred, and moved up 100 pixels where the screen leaves room for it.
  const int left = desk.center().x() - w / 2;
  const int top = std::max(desk.top() + 20, desk.center().y() - h / 2 - 100);
  move(std::max(desk.left(), left), top);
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
