#include "dialogs/deletejob.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "tests/app/qtapp.h"

namespace halvoreen {
namespace {

using namespace test;

// Runs act on the dialog once it is open.
void WhenOpen(std::function<void(TfrmDeleteJob*)> act) {
  QTimer::singleShot(0, [act] {
    PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
    act(qobject_cast<TfrmDeleteJob*>(QApplication::activeModalWidget()));
  });
}

TEST(DeleteJobDialog, ShowsTheAddressesAndReturnsTheChoice) {
  TestApp();
  QWidget main;
  std::string text = "\r\n\r\nhttp://a/1\r\nhttp://a/2\r\nhttp://a/3\r\n";
  bool deleteFiles = true;
  bool noDialogOpen = true;
  QString label;
  bool wasTicked = false;
  WhenOpen([&](TfrmDeleteJob* d) {
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(noDialogOpen);
    EXPECT_FALSE(main.isEnabled());
    auto* l = d->findChild<QLabel*>("lblDeleteJob");
    label = l->text();
    EXPECT_EQ(d->height(), l->height() + 120);
    EXPECT_EQ(d->width(), std::max(l->width() + 90, 260));
    EXPECT_EQ(d->windowTitle(), "Delete Job");
    auto* box = d->findChild<QCheckBox*>("cboxDelUncompJob");
    wasTicked = box->isChecked();
    box->setChecked(false);
    d->findChild<QPushButton*>("BtnOk")->click();
  });
  EXPECT_TRUE(TfrmDeleteJob::Confirm(&main, text, deleteFiles, &noDialogOpen));
  EXPECT_EQ(label, "Delete Selected Jobs\n\nhttp://a/1\nhttp://a/2\nhttp://a/3");
  EXPECT_TRUE(wasTicked);
  EXPECT_FALSE(deleteFiles);
  EXPECT_FALSE(text.empty());
  EXPECT_TRUE(noDialogOpen);
  EXPECT_TRUE(main.isEnabled());
}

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
