/*
 * Tests the static delete-confirmation call TfrmDeleteJob::Confirm, which runs its dialog modally.
 * A zero-delay timer queued before each call finds the open dialog and acts on it. The text passed
 * in starts with two CRLF pairs, followed by one address per CRLF-ended line. The tests check the
 * listed addresses, how the "delete files" box is set going in and read coming out, the cleared
 * flag and disabled parent while the dialog is open, fitting on screen with many long addresses,
 * and that cancel or escape empties the text.
 */
#include "dialogs/deletejob.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <map>

#include "tests/app/qtapp.h"

namespace halvoreen {
namespace {

using namespace test;

// Runs act on the dialog once it is open.
void WhenOpen(std::function<void(TfrmDeleteJob*)> act) {
  // The timer fires inside Confirm's modal loop; PumpUntil then waits up to 5000 ms for the dialog
  // to become the active modal widget.
  QTimer::singleShot(0, [act] {
    PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
    act(qobject_cast<TfrmDeleteJob*>(QApplication::activeModalWidget()));
  });
}

// OK with the box unticked returns true, sets deleteFiles to false and leaves the text as it was.
TEST(DeleteJobDialog, ShowsTheAddressesAndReturnsTheChoice) {
  TestApp();
  QWidget main;
  // The two leading CRLF pairs are not listed; the three addresses after them are.
  std::string text = "\r\n\r\nhttp://a/1\r\nhttp://a/2\r\nhttp://a/3\r\n";
  bool deleteFiles = true;
  bool noDialogOpen = true;
  QString label;
  QStringList addresses;
  bool wasTicked = false;
  WhenOpen([&](TfrmDeleteJob* d) {
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(noDialogOpen);
    EXPECT_FALSE(main.isEnabled());
    auto* l = d->findChild<QLabel*>("lblDeleteJob");
    label = l->text();
    auto* list = d->findChild<QListWidget*>("lstDeleteJobs");
    for (int i = 0; i < list->count(); ++i) addresses << list->item(i)->text();
    EXPECT_GE(d->width(), 398);
    EXPECT_EQ(d->windowTitle(), "Delete Job");
    auto* box = d->findChild<QCheckBox*>("cboxDelUncompJob");
    wasTicked = box->isChecked();
    box->setChecked(false);
    d->findChild<QPushButton*>("BtnOk")->click();
  });
  EXPECT_TRUE(TfrmDeleteJob::Confirm(&main, text, deleteFiles, &noDialogOpen));
  EXPECT_EQ(label, "Delete Selected Jobs");
  EXPECT_EQ(addresses, (QStringList{"http://a/1", "http://a/2", "http://a/3"}));
  EXPECT_TRUE(wasTicked);
  EXPECT_FALSE(deleteFiles);
  EXPECT_FALSE(text.empty());
  EXPECT_TRUE(noDialogOpen);
  EXPECT_TRUE(main.isEnabled());
}

TEST(DeleteJobDialog, StaysWithinTheScreenWithManyLongAddresses) {
  TestApp();
  // 46 jobs, one of them with an address far wider than any screen.
  std::string text = "\r\n\r\n";
  for (int i = 0; i < 45; ++i)
    text += "http://127.0.0.1:8080/files/job" + std::to_string(i) + ".bin\r\n";
  // The 600 'x' characters make one address wider than any screen, yet the dialog and all five of
  // its parts must stay within the available geometry.
  text += "http://127.0.0.1:8080/" + std::string(600, 'x') + "/last.bin\r\n";
  bool deleteFiles = false;
  QRect dialogRect, screenRect;
  std::map<std::string, QRect> parts;
  bool ticked = false;
  int rows = 0;
  WhenOpen([&](TfrmDeleteJob* d) {
    ASSERT_NE(d, nullptr);
    PumpFor(20);
    screenRect = QGuiApplication::primaryScreen()->availableGeometry();
    dialogRect = d->frameGeometry();
    for (const char* name :
         {"lblDeleteJob", "lstDeleteJobs", "cboxDelUncompJob", "BtnOk", "BtnCancel"}) {
      QWidget* w = d->findChild<QWidget*>(name);
      parts[name] = QRect(w->mapTo(d, QPoint(0, 0)), w->size());
      EXPECT_TRUE(w->isVisible()) << name;
    }
    ticked = d->findChild<QCheckBox*>("cboxDelUncompJob")->isChecked();
    rows = d->findChild<QListWidget*>("lstDeleteJobs")->count();
    d->findChild<QPushButton*>("BtnOk")->click();
  });
  // deleteFiles starts false here, yet the box opens ticked, and OK returns it as true.
  EXPECT_TRUE(TfrmDeleteJob::Confirm(nullptr, text, deleteFiles));
  EXPECT_TRUE(screenRect.contains(dialogRect))
      << dialogRect.width() << "x" << dialogRect.height() << " on " << screenRect.width() << "x"
      << screenRect.height();
  const QRect inside(QPoint(0, 0), dialogRect.size());
  for (const auto& [name, rect] : parts) EXPECT_TRUE(inside.contains(rect)) << name;
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(deleteFiles);
  EXPECT_EQ(rows, 46);
}

// Both the Cancel button and reject(), which Escape triggers on a QDialog, make Confirm return
// false, clear the text and leave deleteFiles unchanged.
TEST(DeleteJobDialog, CancelAndEscapeEmptyTheText) {
  TestApp();
  for (bool escape : {false, true}) {
    std::string text = "\r\n\r\nhttp://a/1\r\n";
    bool deleteFiles = true;
    WhenOpen([escape](TfrmDeleteJob* d) {
      if (escape) {
        d->reject();
      } else {
        d->findChild<QPushButton*>("BtnCancel")->click();
      }
    });
    EXPECT_FALSE(TfrmDeleteJob::Confirm(nullptr, text, deleteFiles));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(deleteFiles);
  }
}

}  // namespace
}  // namespace halvoreen
