/*
 * Builds the about box from AboutTexts and the generated form, fills the translated credits, and
 * turns the website and mail labels into links. Each link label gets mouse tracking and this
 * dialog as event filter; eventFilter recolours it on hover and opens its URL through the desktop
 * services on a left release inside it. Open shows the box without blocking: it disables the main
 * window and clears *noDialogOpen, and the finished signal restores both. WA_DeleteOnClose frees
 * the box when it closes.
 */
#include "dialogs/about.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPointer>

#include "store/translation.h"
#include "ui_about.h"
#include "views/qt/languagefont.h"
#include "views/qt/programicon.h"

namespace halvoreen {
namespace {

QString Tr(const char* text) { return QString::fromStdString(T(text)); }

// Hovered: blue text and the pointing hand; otherwise black text and the arrow, the look each link
// starts with.
void SetLinkLook(QWidget* label, bool hovered) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, hovered ? Qt::blue : Qt::black);
  label->setPalette(palette);
  label->setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace

TfrmAbout::TfrmAbout(AboutTexts texts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::frmAbout>()), texts_(std::move(texts)) {
  ui_->setupUi(this);
  // The box frees itself on close, so callers of Open must not keep the returned pointer past
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(texts_.title);
  setWindowIcon(ProgramIcon());
  ui_->Image1->setPixmap(ProgramPicture(64));
  ui_->lblVer->setText(texts_.title);
  QFont big = ui_->lblVer->font();
  big.setBold(true);
  ui_->lblVer->setFont(big);
  ui_->lblWebsite->setText(texts_.website);
  ui_->lblEmail->setText(texts_.email);
  for (QWidget* link :
       {static_cast<QWidget*>(ui_->lblWebsite), static_cast<QWidget*>(ui_->lblEmail)}) {
    SetLinkLook(link, false);
    link->setMouseTracking(true);
    link->installEventFilter(this);
  }
  ui_->MemoApp->setPlainText(
      Tr("Development") + QStringLiteral(":\n  ") + Tr("The Halvoreen developers") +
      QStringLiteral("\n\n") + Tr("Art design") + QStringLiteral(":\n  ") +
      Tr("Program icon and pictures drawn for Halvoreen") + QStringLiteral("\n\n") +
      Tr("Translations") + QStringLiteral(":\n  ") + Tr("German: the sample language file") +
      QStringLiteral("\n\n") + Tr("Built with Qt 6, libcurl, minizip and zlib.") +
      QStringLiteral("\n\n") + Tr("Licence") + QStringLiteral(":\n  ") +
      Tr("GNU General Public License, version 3 or later (GPL-3.0-or-later)"));
  ui_->btnOk->setText(Tr("OK"));
  connect(ui_->btnOk, &QPushButton::clicked, this, &QDialog::accept);
  ApplyLanguageFont(this);
  // Set again after ApplyLanguageFont, so whatever font that call gives the dialog's widgets, the
  // version label ends bold.
  ui_->lblVer->setFont(big);
}

TfrmAbout::~TfrmAbout() = default;

// Built from the label's current text, which the constructor set from texts_.email: for address E
// and version V the URL is mailto:E?subject=halvoreen V bug report.
QUrl TfrmAbout::MailUrl() const {
  return QUrl(QStringLiteral("mailto:") + ui_->lblEmail->text() +
              QStringLiteral("?subject=halvoreen ") + texts_.version +
              QStringLiteral(" bug report"));
}

void TfrmAbout::lblWebsiteClick() { QDesktopServices::openUrl(QUrl(ui_->lblWebsite->text())); }

void TfrmAbout::lblEmailClick() { QDesktopServices::openUrl(MailUrl()); }

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  auto* link = qobject_cast<QWidget*>(watched);
  // Events of any other watched object go on to the base filter untouched.
  if (link != ui_->lblWebsite && link != ui_->lblEmail) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
      SetLinkLook(link, true);
      break;
    case QEvent::Leave:
      SetLinkLook(link, false);
      break;
    // A click counts only when the left button is released inside the label, so pressing and
    // dragging off it opens nothing; the handled release is consumed by returning true.
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
          link->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        if (link == ui_->lblWebsite)
          lblWebsiteClick();
        else
          lblEmailClick();
        return true;
      }
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

TfrmAbout* TfrmAbout::Open(AboutTexts texts, QWidget* mainWindow, bool* noDialogOpen) {
  auto* box = new TfrmAbout(std::move(texts), mainWindow);
  if (noDialogOpen) *noDialogOpen = false;
  if (mainWindow) mainWindow->setEnabled(false);
  // The QPointer turns null if the main window is destroyed first, so the finished handler never
  // re-enables a deleted widget.
  QPointer<QWidget> owner(mainWindow);
  // The box is the connection's context, so the handler goes with it; the bool behind noDialogOpen
  // must outlive the box because the handler writes through it.
  connect(box, &QDialog::finished, box, [owner, noDialogOpen] {
    if (noDialogOpen) *noDialogOpen = true;
    if (owner) owner->setEnabled(true);
  });
  box->setEnabled(true);
  box->show();
  box->raise();
  box->activateWindow();
  return box;
}

}  // namespace halvoreen
