// The preferences and proxy import as the running program uses them: opened from the main
// window (disabled meanwhile), and after "OK" the histogram samples at the new interval at once,
// the scheduler's next tick honours the new job limit and new jobs take the new defaults.
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "dialogs/addfile.h"
#include "options/BaseOption.h"
#include "options/ImportProxy.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;

class PreferencesTest : public MainWindowTest {
 protected:
  ~PreferencesTest() override {
    if (window_) window_->close();
  }
  template <typename D>
  static D* OpenDialog() {
    D* found = nullptr;
    PumpUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) found = d;
      return found != nullptr;
    });
    return found;
  }
  template <typename W>
  static W* In(QWidget* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void SetNumber(QWidget* dialog, const char* box, int value) {
    In<QSpinBox>(dialog, box)->setValue(value);
  }
  QTimer* Timer(const char* name) { return w().findChild<QTimer*>(QString::fromUtf8(name)); }
};

TEST_F(PreferencesTest, OkReachesTheRunningProgram) {
  TempDir www;
  WriteFile(www.file("a.bin"), std::string(400000, 'a'));
  WriteFile(www.file("b.bin"), std::string(400000, 'b'));
  NginxPeer nginx(NginxOptions{www.path(), 20000});
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nMaxJobs=1\r\nSamplingevery=5\r\n");
  Open();
  EXPECT_EQ(Timer("TimerHistogram")->interval(), 5000);
  const std::string a = AddJob(nginx.url("/limited/a.bin"));
  const std::string b = AddJob(nginx.url("/limited/b.bin"));
  engine().SetJobState(a, kStateWait);
  engine().SetJobState(b, kStateWait);
  // The scheduler's own timer starts one job; with the limit of one the other waits.
  ASSERT_TRUE(PumpUntil([&] { return State(a) == kStateLoading; }));
  PumpFor(3000);
  EXPECT_EQ(State(b), kStateWait);

  w().action("MmenuPreferences")->trigger();
  auto* prefs = OpenDialog<TFrmBaseOption>();
  ASSERT_NE(prefs, nullptr);
  EXPECT_FALSE(w().isEnabled());
  EXPECT_FALSE(w().NoDialogOpen);
  const std::string folder = sandbox_.path("elsewhere");
  In<QLineEdit>(prefs, "EdtdownloadDir")->setText(QString::fromStdString(folder));
  SetNumber(prefs, "SedtMaxJobs", 2);
  SetNumber(prefs, "SedtSamplingevery", 3);
  SetNumber(prefs, "Sedtsplit", 7);
  In<QPushButton>(prefs, "btnOK")->click();

  // At once: the histogram's interval.
  EXPECT_EQ(Timer("TimerHistogram")->interval(), 3000);
  EXPECT_EQ(engine().settings().MaxJobs, 2);
  PumpUntil([&] { return w().isEnabled(); }, 2000);
  EXPECT_TRUE(w().isEnabled());
  EXPECT_TRUE(w().NoDialogOpen);
  // At the scheduler's next tick: the second job.
  EXPECT_TRUE(PumpUntil([&] { return State(b) == kStateLoading; }, 5000));

  // When a job is created: the add dialog offers the new defaults and the job keeps them.
  QApplication::clipboard()->setText(QString::fromStdString(nginx.url("/c.bin")));
  w().action("MmenuAdd")->trigger();
  auto* add = OpenDialog<TFrmAddFile>();
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(In<QLineEdit>(add, "edtsplit")->text(), "7");
  EXPECT_EQ(In<QLineEdit>(add, "edtdir")->text().toStdString(), folder + "/");
  const int rows = engine().rows().RowCount();
  In<QPushButton>(add, "btnOK")->click();
  ASSERT_EQ(engine().rows().RowCount(), rows + 1);
  const std::string c = engine().rows().Rows().back().jobKey;
  EXPECT_EQ(engine().store().ReadJobValue(c, "split", ""), "7");
  EXPECT_EQ(engine().store().ReadJobValue(c, "Localpath", ""), folder + "/");
}

TEST_F(PreferencesTest, CancelLeavesTheRunningProgramAsItWas) {
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nSamplingevery=5\r\n");
  Open();
  w().activateWindow();
  QApplication::setActiveWindow(&w());
  PumpUntil([&] { return QApplication::activeWindow() == &w(); }, 2000);
  QTest::keyClick(&w(), Qt::Key_F6);
  auto* prefs = OpenDialog<TFrmBaseOption>();
  ASSERT_NE(prefs, nullptr);
  SetNumber(prefs, "SedtSamplingevery", 2);
  In<QPushButton>(prefs, "btncancel")->click();
  EXPECT_EQ(Timer("TimerHistogram")->interval(), 5000);
  EXPECT_EQ(engine().settings().Samplingevery, 5);
  EXPECT_TRUE(PumpUntil([&] { return w().isEnabled() && w().NoDialogOpen; }, 2000));
}

TEST_F(PreferencesTest, ImportProxyOpensFromTheToolsMenu) {
  Open();
  w().action("MmenuImportProxy")->trigger();
  auto* import = OpenDialog<TFrmImportProxy>();
  ASSERT_NE(import, nullptr);
  EXPECT_FALSE(w().isEnabled());
  EXPECT_FALSE(w().NoDialogOpen);
  In<QPushButton>(import, "btncancel")->click();
  EXPECT_TRUE(PumpUntil([&] { return w().isEnabled() && w().NoDialogOpen; }, 2000));
}

}  // namespace
}  // namespace halvoreen
