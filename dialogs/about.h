#pragma once
// The about box (TfrmAbout): the program's picture, name and version, a web link, a mail link
// for bug reports, the credits and the licence. The two links turn blue under the mouse, with
// the hand cursor, and open in the desktop's browser and mail program.

#include <QDialog>
#include <QString>
#include <QUrl>
#include <memory>

namespace Ui {
class frmAbout;
}

namespace halvoreen {

struct AboutTexts {
  QString title;    // "Halvoreen Beta 0.30C": caption and version label
  QString version;  // "Beta 0.30C", in the bug report's subject
  QString website;  // shown and opened as it stands
  QString email;    // the contact address
};

class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAbout(AboutTexts texts, QWidget* parent = nullptr);
  ~TfrmAbout() override;

  // What a click on the mail link opens.
  QUrl MailUrl() const;

  // Shows the box without waiting: the main window is disabled and *noDialogOpen cleared until
  // it closes; it frees itself then.
  static TfrmAbout* Open(AboutTexts texts, QWidget* mainWindow, bool* noDialogOpen);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void lblWebsiteClick();
  void lblEmailClick();

  std::unique_ptr<Ui::frmAbout> ui_;
  AboutTexts texts_;
};

}  // namespace halvoreen
