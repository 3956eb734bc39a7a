#pragma once
// The job dialogs over an engine in a private data folder (plain event loop), a stand-in main
// window, a recorder in place of the error box, and helpers that act on controls by name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "control/engine.h"
#include "dialogs/dialogmessage.h"
#include "store/cipher.h"
#include "store/inidocument.h"
#include "store/jobstore.h"
#include "tests/app/qtapp.h"
#include "tests/support/engine_harness.h"

namespace halvoreen::test {

struct Message {
  QString caption;
  QString text;
};

class JobDialogTest : public ::testing::Test {
 protected:
  JobDialogTest() {
    TestApp();
    DialogMessageBoxHook() = [this](QWidget*, const QString& caption, const QString& text) {
      messages_.push_back({caption, text});
    };
  }
  ~JobDialogTest() override {
    DialogMessageBoxHook() = nullptr;
    // Dialogs still open go before the engine they use.
    std::vector<QPointer<QWidget>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("halvoreen::TJobDialog") || w->inherits("halvoreen::TfrmAddJobs"))
        open.emplace_back(w);
    for (const QPointer<QWidget>& w : open) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  Engine& engine() { return h_.engine(); }
  JobStore& store() { return h_.store(); }
  std::string settingsFile() { return engine().files().settingsFile; }
  void Setting(const std::string& key, const std::string& value) {
    h_.SetSetting("BaseOption", key, value);
  }

  // Runs the engine's posted tasks (row states set through the engine).
  void RunLoop() { h_.Spin(20); }

  template <typename W>
  static W* Get(QWidget* dialog, const QString& name) {
    W* w = dialog->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  static QLineEdit* Edit(QWidget* d, const QString& name) { return Get<QLineEdit>(d, name); }
  static QString Text(QWidget* d, const QString& name) { return Edit(d, name)->text(); }
  static void Click(QWidget* d, const QString& name) { Get<QAbstractButton>(d, name)->click(); }

  // Waits until the dialog window is active, so that focus moves deliver their events.
  static void Activate(QWidget* dialog) {
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    PumpUntil([dialog] { return QApplication::activeWindow() == dialog; }, 2000);
  }
  // Types into the URL box and leaves it for the comment box, as the user does.
  static void TypeUrlAndLeave(QWidget* dialog, const QString& address) {
    QLineEdit* url = Edit(dialog, QStringLiteral("EdtUrl"));
    url->setFocus(Qt::MouseFocusReason);
    url->setText(address);
    Edit(dialog, QStringLiteral("edtnote"))->setFocus(Qt::TabFocusReason);
  }

  // The job's keys and deciphered values in the order the record holds them.
  std::vector<std::pair<std::string, std::string>> Record(const std::string& jobKey) {
    std::vector<std::pair<std::string, std::string>> out;
    const IniDocument doc = IniDocument::Parse(store().SerializeForTest());
    for (const IniDocument::Entry& e : doc.Entries(jobKey))
      out.emplace_back(e.key, DecipherValue(e.value, kJobValueKey));
    return out;
  }

  QApplication& app_ = TestApp();  // before any widget
  EngineHarness h_;
  QWidget main_;
  bool noDialogOpen_ = true;
  std::vector<Message> messages_;
};

inline std::string Link(std::string_view plain) {
  return "qvd://" + EncipherValue(plain, kLinkKey);
}

}  // namespace halvoreen::test
