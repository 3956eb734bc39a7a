/*
 * Sets up the options dialogs for tests over a settings file inside a per-test sandbox. Open
 * builds the preferences dialog with a loader that counts its calls in reloads_. Hook replaces the
 * dialog's message callbacks, so questions, notices and warnings land in asked_, told_ and warned_
 * and are not shown. Controls are found by object name through Get and its shorthands, and Type
 * imitates a user typing into a box and leaving it. The QApplication must exist before any widget,
 * and both the constructor and app_ make sure of that.
 */
#pragma once
// The options dialogs over a private settings file: the preferences with a loader that counts
// its calls, message boxes recorded instead of shown, and helpers that act on controls by name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <string>
#include <vector>

#include "options/BaseOption.h"
#include "store/settings.h"
#include "tests/app/qtapp.h"
#include "tests/support/sandbox.h"

namespace halvoreen::test {

struct Shown {
  QString caption;
  QString text;
};

class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() { TestApp(); }
  // The dialog is deleted and posted deferred deletes are flushed here, in the destructor body,
  // which runs while sandbox_ and its file still exist.
  ~OptionsTest() override {
    delete dialog_.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::string Ini() const { return sandbox_.path("Halvoreen.ini"); }
  std::string Setting(const std::string& section, const std::string& key) {
    return ReadSetting(Ini(), section, key, "<none>");
  }

  // Records every message box; questions are answered with answer_.
  void Hook(OptionsMessages& m) {
    // Questions return answer_ as it stands at the time of asking, so a test can change it between
    // clicks.
    m.ask = [this](QWidget*, const QString& caption, const QString& text) {
      asked_.push_back({caption, text});
      return answer_;
    };
    m.tell = [this](QWidget*, const QString& caption, const QString& text) {
      told_.push_back({caption, text});
    };
    m.warn = [this](QWidget*, const QString& caption, const QString& text) {
      warned_.push_back({caption, text});
    };
  }

  // The preferences dialog, shown and active.
  TFrmBaseOption& Open() {
    dialog_ = new TFrmBaseOption(
        Ini(),
        [this] {
          ++reloads_;
          return LoadSettings(Ini(), 1024);
        },
        QFont(QStringLiteral("Monospace"), 9));
    Hook(dialog_->messages);
    dialog_->show();
    Activate(dialog_);
    return *dialog_;
  }
  TFrmBaseOption& d() { return *dialog_; }

  static void Activate(QWidget* window) {
    window->activateWindow();
    // Activation is requested both ways, then events are pumped for up to 2 s until the window
    // reports itself active.
    QApplication::setActiveWindow(window);
    PumpUntil([window] { return QApplication::activeWindow() == window; }, 2000);
  }

  template <typename W>
  W* Get(const char* name) {
    W* w = dialog_->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QLineEdit* Edit(const char* name) { return Get<QLineEdit>(name); }
  QSpinBox* Spin(const char* name) { return Get<QSpinBox>(name); }
  QTableWidget* Grid() { return Get<QTableWidget>("SgridProxy"); }
  void Click(const char* name) { Get<QAbstractButton>(name)->click(); }
  bool Enabled(const char* name) { return Get<QWidget>(name)->isEnabled(); }
  bool Checked(const char* name) { return Get<QCheckBox>(name)->isChecked(); }
  QString Cell(int row, int column) {
    QTableWidgetItem* item = Grid()->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
  }
  // Types into a box as the user does (the box gets the focus first) and leaves it.
  void Type(QWidget* box, const QString& text) {
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (auto* spin = qobject_cast<QSpinBox*>(box)) {
      // A spin box is emptied with select-all and the Delete key, the same keystrokes a user
      // makes, and not through its API.
      spin->selectAll();
      QTest::keyClick(spin, Qt::Key_Delete);
    } else if (auto* edit = qobject_cast<QLineEdit*>(box)) {
      edit->clear();
    }
    QTest::keyClicks(box, text);
    // Moving the focus to Cancel makes the box lose it, which runs whatever the box does when it
    // is left.
    Get<QWidget>("btncancel")->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  void ShowProxyTab() {
    auto* tabs = Get<QTabWidget>("PCtlOption");
    tabs->setCurrentWidget(Get<QWidget>("TstProxy"));
  }

  QApplication& app_ = TestApp();  // before any widget
  Sandbox sandbox_;
  QPointer<TFrmBaseOption> dialog_;
  int reloads_ = 0;
  bool answer_ = true;
  std::vector<Shown> asked_, told_, warned_;
};

}  // namespace halvoreen::test
