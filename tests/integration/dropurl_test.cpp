// The drop basket: what a drag offers and what a drop yields, through real drag-and-drop events
// on the window, and the basket's mouse handling.
#include "integration/DropURL.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "tests/app/qtapp.h"

namespace halvoreen {
namespace {

using namespace test;

// Raw UTF-16 code units, two bytes each in the machine's order, with no byte order mark unless the
// text itself begins with one. This is the form browsers use for text/x-moz-url.
QByteArray Utf16(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// What a browser offers for a dragged link, and what the basket must make of it.
struct DragCase {
  const char* name;
  // Fills the drag's mime data. "accepted" says whether the basket takes the drag on entry. An
  // empty "address" means no LinkDropped signal may come; otherwise the signal must carry address
  // and title.
  std::function<void(QMimeData&)> fill;
  bool accepted;
  QString address;
  QString title;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

const QString kLink = QStringLiteral("http://127.0.0.1:8080/files/report.pdf");

// A title from text/x-moz-url wins over the bare uri-list, and a leading 0xFEFF mark is dropped.
// _NETSCAPE_URL alone is enough, and without any title the address doubles as the title. Local
// files are taken but yield no link, while plain text and an image are refused at entry.
const DragCase kDrags[] = {
    {"UriListWithMozTitle",
     [](QMimeData& d) {
       d.setUrls({QUrl(kLink)});
       d.setData(QStringLiteral("text/x-moz-url"),
                 Utf16(kLink + QStringLiteral("\nQuarterly report")));
     },
     true, kLink, QStringLiteral("Quarterly report")},
    {"MozTitleWithByteOrderMark",
     [](QMimeData& d) {
       d.setUrls({QUrl(kLink)});
       d.setData(QStringLiteral("text/x-moz-url"),
                 Utf16(QChar(0xFEFF) + kLink + QStringLiteral("\nBericht Übersicht")));
     },
     true, kLink, QStringLiteral("Bericht Übersicht")},
    {"NetscapeUrlAlone",
     [](QMimeData& d) {
       d.setData(QStringLiteral("_NETSCAPE_URL"), (kLink + QStringLiteral("\nReport")).toUtf8());
     },
     true, kLink, QStringLiteral("Report")},
    {"UriListWithoutTitle", [](QMimeData& d) { d.setUrls({QUrl(kLink)}); }, true, kLink, kLink},
    {"FtpLink",
     [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("ftp://127.0.0.1/pub/a.iso"))}); }, true,
     QStringLiteral("ftp://127.0.0.1/pub/a.iso"), QStringLiteral("ftp://127.0.0.1/pub/a.iso")},
    {"FilesFromTheDesktop",
     [](QMimeData& d) {
       d.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/u/a.txt")),
                  QUrl::fromLocalFile(QStringLiteral("/home/u/b.txt"))});
     },
     true, QString(), QString()},
    {"PlainTextOnly", [](QMimeData& d) { d.setText(kLink); }, false, QString(), QString()},
    {"NothingUsable", [](QMimeData& d) { d.setData(QStringLiteral("image/png"), "PNG"); }, false,
     QString(), QString()},
};

class TrayTest : public ::testing::Test {
 protected:
  TrayTest() {
    // The application must exist before any widget is made.
    TestApp();
    menu_ = std::make_unique<QMenu>();
    // The menu gets the object name that the basket is given it under, and is passed into
    // TfrmTray.
    menu_->setObjectName(QStringLiteral("pMenuTrayIcon"));
    menu_->addAction(QStringLiteral("Show Main Window"));
    basket_ = std::make_unique<TfrmTray>(menu_.get());
    basket_->move(100, 100);
    basket_->show();
    // Gives the window time to be shown before events are sent to it.
    PumpFor(20);
  }
  ~TrayTest() override {
    // The right-click test may leave the menu open, so it is hidden first; the basket is then
    // destroyed while the menu it was given still exists.
    menu_->hide();
    basket_.reset();
  }

  // A drag entering and dropping on the basket; returns whether the entry was accepted.
  bool DragAndDrop(const QMimeData& data, Qt::DropAction* effect = nullptr) {
    // The point (18, 18) lies inside the 36×36 basket, on its image.
    const QPoint at(18, 18);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                          Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(basket_.get(), &enter);
    // The drop action is taken from the entry event, where the basket chooses it.
    if (effect) *effect = enter.dropAction();
    // A refused entry ends the drag there with no move or drop, as a real drag would.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(basket_.get(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(basket_.get(), &drop);
    return true;
  }

  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<TfrmTray> basket_;
};

class Drops : public TrayTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(Drops, YieldTheLinkAndItsTitle) {
  const DragCase& c = GetParam();
  QMimeData data;
  c.fill(data);
  QSignalSpy dropped(basket_.get(), &TfrmTray::LinkDropped);
  Qt::DropAction effect = Qt::IgnoreAction;
  EXPECT_EQ(DragAndDrop(data, &effect), c.accepted);
  if (c.accepted) {
    // Every accepted drag is taken as a link, never as a copy or move.
    EXPECT_EQ(effect, Qt::LinkAction);
  }
  if (c.address.isEmpty()) {
    EXPECT_EQ(dropped.count(), 0);
    return;
  }
  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped[0][0].toString(), c.address);
  EXPECT_EQ(dropped[0][1].toString(), c.title);
  // The link is not kept: nothing is left for a later drop.
  EXPECT_TRUE(basket_->dropTarget().link().address.isEmpty());
}

// Each instantiated test is named after its case, for example
// Basket/Drops.YieldTheLinkAndItsTitle/FtpLink.
INSTANTIATE_TEST_SUITE_P(Basket, Drops, ::testing::ValuesIn(kDrags),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayTest, LeavingForgetsTheLinkReadAtEntry) {
  QMimeData data;
  data.setUrls({QUrl(kLink)});
  // Entry alone already reads the link into the target.
  QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(basket_.get(), &enter);
  EXPECT_EQ(basket_->dropTarget().link().address, kLink);
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(basket_.get(), &leave);
  // Leaving without a drop clears it again, so a later drop cannot pick up this link.
  EXPECT_TRUE(basket_->dropTarget().link().address.isEmpty());
}

TEST_F(TrayTest, IsASmallFramelessToolWindowOnTop) {
  const Qt::WindowFlags flags = basket_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(basket_->windowType(), Qt::Tool);
  EXPECT_EQ(basket_->size(), QSize(36, 36));
  // The 32×32 image sits in a 2-pixel margin of the 36×36 window.
  EXPECT_EQ(basket_->ImageTray()->geometry(), QRect(2, 2, 32, 32));
  // An opacity of 120 out of 255 is about 0.47, checked to within 0.01.
  EXPECT_NEAR(basket_->windowOpacity(), 120.0 / 255.0, 0.01);
  EXPECT_TRUE(basket_->acceptDrops());
}

TEST_F(TrayTest, MouseMovesOpensTheMenuAndAsksForTheMainWindow) {
  QLabel* image = basket_->ImageTray();
  // Left button: the basket follows the mouse.
  QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  const QPoint start = basket_->pos();
  // The move carries the left button in its button state, so the basket treats it as a drag of the
  // window.
  QMouseEvent drag(QEvent::MouseMove, QPointF(60, 40), image->mapToGlobal(QPointF(60, 40)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(image, &drag);
  QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
  // The pointer went from (10, 10) to (60, 40), so the window must have moved by (50, 30).
  EXPECT_EQ(basket_->pos(), start + QPoint(50, 30));

  // Any other button: the tray menu.
  QTest::mousePress(image, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  // The menu opens after the press has been handled, so the event loop is pumped until it shows.
  EXPECT_TRUE(PumpUntil([this] { return menu_->isVisible(); }, 2000));
  menu_->hide();

  QSignalSpy show(basket_.get(), &TfrmTray::ShowMainWindowRequested);
  QTest::mouseDClick(image, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // A left double click asks for the main window exactly once.
  EXPECT_EQ(show.count(), 1);
}

}  // namespace
}  // namespace halvoreen
