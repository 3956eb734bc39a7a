// The about box: its texts, the links it opens (captured by URL handlers in place of the
// desktop's browser and mail program), the hover look of the links, and its life as a dialog
// shown without waiting.
#include "dialogs/about.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "tests/app/qtapp.h"

namespace halvoreen {
namespace {

using namespace test;

// Receives what QDesktopServices::openUrl would hand to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // The catcher registers itself for the mailto, file and https schemes, naming its slot, so a
  // link's openUrl lands in opened instead of on the desktop.
  UrlCatcher() {
    for (const char* scheme : {"mailto", "file", "https"})
      QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  // Removing the handlers keeps a destroyed catcher from being called by a later test.
  ~UrlCatcher() override {
    for (const char* scheme : {"mailto", "file", "https"})
      QDesktopServices::unsetUrlHandler(scheme);
  }
  std::vector<QUrl> opened;
 public Q_SLOTS:
  void Open(const QUrl& url) { opened.push_back(url); }
};

const AboutTexts kTexts{QStringLiteral("Halvoreen Beta 0.30C"), QStringLiteral("Beta 0.30C"),
                        QStringLiteral("file:///usr/share/doc/halvoreen/manual/index.html"),
                        QStringLiteral("bugs@halvoreen.example")};

class AboutTest : public ::testing::Test {
 protected:
  // The comma operator runs TestApp() before the QWidget is built, because widgets need an
  // application object to exist first.
  AboutTest() : main_((TestApp(), std::make_unique<QWidget>())) {}
  // The QPointer is null once the box has freed itself, and deleting a null pointer does nothing.
  ~AboutTest() override { delete box_.data(); }

  TfrmAbout* Open() {
    // The box receives a pointer to noDialogOpen_, which the last test watches; PumpFor lets
    // pending events run before any check.
    box_ = TfrmAbout::Open(kTexts, main_.get(), &noDialogOpen_);
    PumpFor(20);
    return box_;
  }
  template <typename W>
  W* Get(const char* name) {
    W* w = box_->findChild<W*>(QString::fromUtf8(name));
    // A missing child is reported as a failure, but the null pointer is still returned to the
    // caller.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QColor TextColour(QWidget* label) { return label->palette().color(QPalette::WindowText); }

  std::unique_ptr<QWidget> main_;
  bool noDialogOpen_ = true;
  QPointer<TfrmAbout> box_;
};

TEST_F(AboutTest, ShowsTheVersionLinksPictureAndCredits) {
  Open();
  EXPECT_EQ(box_->windowTitle(), "Halvoreen Beta 0.30C");
  EXPECT_EQ(Get<QLabel>("lblVer")->text(), "Halvoreen Beta 0.30C");
  EXPECT_EQ(Get<QLabel>("lblWebsite")->text(), kTexts.website);
  EXPECT_EQ(Get<QLabel>("lblEmail")->text(), kTexts.email);
  EXPECT_FALSE(Get<QLabel>("Image1")->pixmap().isNull());
  auto* memo = Get<QPlainTextEdit>("MemoApp");
  EXPECT_TRUE(memo->isReadOnly());
  for (const char* role : {"Development", "Art design", "Translations"})
    EXPECT_TRUE(memo->toPlainText().contains(QString::fromUtf8(role))) << role;
  EXPECT_TRUE(memo->toPlainText().endsWith(
      "Licence:\n  GNU General Public License, version 3 or later (GPL-3.0-or-later)"));
  EXPECT_EQ(Get<QPushButton>("btnOk")->text(), "OK");
}

TEST_F(AboutTest, LinksOpenTheSiteAndABugReportMail) {
  UrlCatcher catcher;
  Open();
  QTest::mouseClick(Get<QLabel>("lblEmail"), Qt::LeftButton);
  QTest::mouseClick(Get<QLabel>("lblWebsite"), Qt::LeftButton);
  ASSERT_EQ(catcher.opened.size(), 2u);
  // The subject is built from the lower-case program name and the version text; the mail link was
  // clicked first, so it comes first.
  EXPECT_EQ(catcher.opened[0].toString(),
            "mailto:bugs@halvoreen.example?subject=halvoreen Beta 0.30C bug report");
  EXPECT_EQ(catcher.opened[0].scheme(), "mailto");
  EXPECT_EQ(catcher.opened[0].query(), "subject=halvoreen Beta 0.30C bug report");
  EXPECT_EQ(catcher.opened[1], QUrl(kTexts.website));
  // A button other than the left one opens nothing.
  QTest::mouseClick(Get<QLabel>("lblEmail"), Qt::RightButton);
  EXPECT_EQ(catcher.opened.size(), 2u);
}

TEST_F(AboutTest, LinksTurnBlueWithTheHandWhileHovered) {
  Open();
  for (const char* name : {"lblWebsite", "lblEmail"}) {
    QLabel* link = Get<QLabel>(name);
    EXPECT_EQ(TextColour(link), QColor(Qt::black)) << name;
    // A hand-made enter event stands for the mouse moving onto the label; the matching leave event
    // below turns the link back.
    QEnterEvent enter(QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)),
                      link->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_EQ(TextColour(link), QColor(Qt::blue)) << name;
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor) << name;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_EQ(TextColour(link), QColor(Qt::black)) << name;
    EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor) << name;
  }
}

TEST_F(AboutTest, HoldsTheMainWindowUntilOkClosesIt) {
  main_->show();
  Open();
  // While the box is open, the main window is disabled and the shared flag reads false.
  EXPECT_FALSE(main_->isEnabled());
  EXPECT_FALSE(noDialogOpen_);
  EXPECT_TRUE(box_->isEnabled());
  Get<QPushButton>("btnOk")->click();
  // The box frees itself once closed.
  EXPECT_TRUE(PumpUntil([this] { return box_.isNull(); }, 2000));
  EXPECT_TRUE(main_->isEnabled());
  EXPECT_TRUE(noDialogOpen_);
}

}  // namespace
}  // namespace halvoreen

#include "about_test.moc"
