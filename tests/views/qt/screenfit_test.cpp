// Windows kept on the screen: the place and size a window asks for cut to the available area,
// and a dialog taller than the screen scrolling its controls with its buttons in reach.
#include "views/qt/screenfit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "tests/app/qtapp.h"

namespace halvoreen {
namespace {

using namespace test;

TEST(ScreenFit, WantedPlacesAreCutToTheAvailableArea) {
  const QRect screen(0, 30, 1280, 770);  // a panel above
  struct Case {
    const char* name;
    QRect wanted, fitted;
  };
  const Case cases[] = {
      {"inside", {100, 100, 816, 633}, {100, 100, 816, 633}},
      {"left of and above", {-500, -40, 816, 633}, {0, 30, 816, 633}},
      {"past the right and the bottom", {900, 600, 816, 633}, {464, 167, 816, 633}},
      {"larger than the screen", {0, 0, 1632, 1266}, {0, 30, 1280, 770}},
      {"on a screen that is gone", {3000, 2000, 400, 300}, {880, 500, 400, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitRect(c.wanted, screen), c.fitted) << c.name;
  EXPECT_EQ(FitRect({5, 5, 10, 10}, QRect()), QRect(5, 5, 10, 10));
}

TEST(ScreenFit, ADialogTallerThanTheScreenScrollsAndKeepsItsButtonsInReach) {
  TestApp();
  const QRect available = AvailableArea(nullptr);
  ASSERT_FALSE(available.isEmpty());
  QDialog dialog;
  auto* content = new QWidget(&dialog);
  content->setMinimumSize(available.width() / 2, available.height() * 2);
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(content);
  layout->addWidget(ok);
  FitDialog(&dialog, content);
  dialog.show();
  PumpFor(20);
  EXPECT_LE(dialog.height(), available.height());
  EXPECT_TRUE(available.contains(dialog.geometry())) << dialog.geometry().y();
  EXPECT_TRUE(dialog.rect().contains(ok->geometry()));
  auto* scroll = dialog.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->widget(), content);

  // One that fits keeps its natural size and its controls where they were.
  QDialog small;
  auto* box = new QWidget(&small);
  box->setMinimumSize(200, 100);
  (new QVBoxLayout(&small))->addWidget(box);
  FitDialog(&small, box);
  EXPECT_EQ(small.findChild<QScrollArea*>(), nullptr);
  EXPECT_EQ(small.minimumSize(), small.maximumSize());
}

}  // namespace
}  // namespace halvoreen
