/*
 * Tests the folder chooser TFrmOpenDir through its static Choose, which shows it modally over a
 * sandboxed settings file. Each test may seed the recent folders Dir0 to Dir9 under BaseOption.
 * Choose queues the test's action so that it runs inside the modal loop, acts on the live controls
 * and closes the dialog with OK or cancel. Results are then read from Choose's return value, from
 * the chosen string it updates and from the ini file.
 */
#include "dialogs/OpenDir.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>

#include "store/settings.h"
#include "tests/app/qtapp.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;

class OpenDirTest : public SandboxTest {
 protected:
  // The QApplication must exist before any widget is made.
  OpenDirTest() { TestApp(); }
  std::string ini() { return sandbox_.path("Halvoreen.ini"); }
  // Returns "<absent>" when the key was never written, which tells a missing key apart from a
  // blank one.
  std::string Dir(int n) {
    return ReadSetting(ini(), "BaseOption", "Dir" + std::to_string(n), "<absent>");
  }
  void SetRecent() {
    for (int n = 0; n < 10; ++n)
      WriteSetting(ini(), "BaseOption", "Dir" + std::to_string(n), "d" + std::to_string(n));
  }
  // Opens the chooser as the "..." buttons do and runs act on it once it is up.
  bool Choose(std::string& chosen, std::function<void(TFrmOpenDir*)> act) {
    // Choose blocks in the modal dialog's loop, so the action is queued on a zero-delay timer that
    // fires inside that loop. It waits up to 5 s for the chooser to become the active modal
    // widget.
    QTimer::singleShot(0, [act] {
      PumpUntil(
          [] { return qobject_cast<TFrmOpenDir*>(QApplication::activeModalWidget()) != nullptr; },
          5000);
      auto* chooser = qobject_cast<TFrmOpenDir*>(QApplication::activeModalWidget());
      // A failed assertion only returns from this lambda and leaves the dialog open.
      ASSERT_NE(chooser, nullptr);
      act(chooser);
    });
    // Returns true after OK and false after cancel; chosen starts as the dialog's text and is
    // changed only by OK.
    return TFrmOpenDir::Choose(nullptr, ini(), chosen);
  }
};

TEST_F(OpenDirTest, AFreshChooserStartsAtHomeWithThePlacesAndNoBlankRecents) {
  // A home of its own, with a download folder and a desktop.
  const std::string home = sandbox_.path("home");
  fs::create_directories(home + "/Downloads");
  fs::create_directories(home + "/Desktop");
  const QByteArray oldHome = qgetenv("HOME");
  // HOME points at the sandbox and the XDG folder variables are cleared, so the places are worked
  // out from this home alone.
  qputenv("HOME", QByteArray::fromStdString(home));
  qunsetenv("XDG_DOWNLOAD_DIR");
  qunsetenv("XDG_DESKTOP_DIR");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/.config"));
  // Only Dir0 is set, so the other nine recent entries are blank.
  WriteSetting(ini(), "BaseOption", "Dir0", "/srv/recent/");
  std::string chosen;
  QStringList items, places;
  QString title, add, root, current, afterClick;
  // The action ends with cancel, so Choose returns false and chosen stays empty.
  EXPECT_FALSE(Choose(chosen, [&](TFrmOpenDir* d) {
    for (int i = 0; i < d->CBoxDir->count(); ++i) items << d->CBoxDir->itemText(i);
    auto* list = d->findChild<QListWidget*>("LbxPlaces");
    for (int i = 0; i < list->count(); ++i) places << list->item(i)->data(Qt::UserRole).toString();
    title = d->windowTitle();
    add = d->btnAddDirectory->text();
    root = d->findChild<QFileSystemModel*>()->filePath(d->STVDir->rootIndex());
    current = d->SelectedPath();
    EXPECT_TRUE(d->CBoxDir->currentText().isEmpty());
    // A place opens its folder in the tree and names it in the box.
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->data(Qt::UserRole).toString().endsWith("/Downloads")) {
        // Emitting the click signal directly takes the same path as a user's click on the place.
        Q_EMIT list->itemClicked(list->item(i));
        afterClick = d->CBoxDir->currentText();
      }
    }
    d->btncancel->click();
  }));
  // HOME is put back only after Choose returns, because the chooser reads it while open.
  qputenv("HOME", oldHome);
  qunsetenv("XDG_CONFIG_HOME");
  const QString qhome = QString::fromStdString(home);
  // Nine blank entries were stored, yet only the one non-blank folder appears in the box.
  EXPECT_EQ(items, QStringList({"/srv/recent/"}));  // the nine blank entries are not shown
  EXPECT_EQ(places, QStringList({qhome, qhome + "/Downloads", qhome + "/Desktop", "/"}));
  EXPECT_EQ(root, qhome);
  EXPECT_EQ(current, qhome);
  EXPECT_EQ(afterClick, qhome + "/Downloads");
  EXPECT_EQ(title, "Download directory");
  EXPECT_EQ(add, "Add Directory");
  EXPECT_EQ(chosen, "");
}

TEST_F(OpenDirTest, OkPushesTheRecentFoldersDown) {
  SetRecent();
  std::string chosen = "/opener/text/";
  QStringList items;
  EXPECT_TRUE(Choose(chosen, [&](TFrmOpenDir* d) {
    for (int i = 0; i < d->CBoxDir->count(); ++i) items << d->CBoxDir->itemText(i);
    EXPECT_EQ(d->CBoxDir->currentText(), "/opener/text/");
    // A typed folder that does not exist is returned as typed.
    d->CBoxDir->setEditText("/no/such/dir/");
    d->btnOK->click();
  }));
  // The box lists Dir0 to Dir9 in order and opens with the text passed in chosen.
  EXPECT_EQ(items, QStringList({"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"}));
  EXPECT_EQ(chosen, "/no/such/dir/");
  // OK puts the result in Dir0 and moves d0 to d8 down one slot each; d9 drops off the end of the
  // ten slots.
  EXPECT_EQ(Dir(0), "/no/such/dir/");
  for (int n = 1; n < 10; ++n) EXPECT_EQ(Dir(n), "d" + std::to_string(n - 1)) << n;

  // The list keeps duplicates.
  EXPECT_TRUE(Choose(chosen, [](TFrmOpenDir* d) { d->btnOK->click(); }));
  EXPECT_EQ(Dir(0), "/no/such/dir/");
  EXPECT_EQ(Dir(1), "/no/such/dir/");
  EXPECT_EQ(Dir(2), "d0");
}

TEST_F(OpenDirTest, CancelChangesNothing) {
  SetRecent();
  std::string chosen = "/opener/text/";
  EXPECT_FALSE(Choose(chosen, [](TFrmOpenDir* d) {
    d->CBoxDir->setEditText("/typed/");
    d->btncancel->click();
  }));
  // Cancel leaves both the caller's string and all ten recent slots as they were.
  EXPECT_EQ(chosen, "/opener/text/");
  for (int n = 0; n < 10; ++n) EXPECT_EQ(Dir(n), "d" + std::to_string(n));
}

TEST_F(OpenDirTest, OpensTheGivenFolderAndTheTypedOne) {
  const std::string a = sandbox_.path("a/b");
  const std::string c = sandbox_.path("c");
  fs::create_directories(a);
  fs::create_directories(c);
  std::string chosen = a + "/";
  QString first, typed, clicked;
  Choose(chosen, [&](TFrmOpenDir* d) {
    first = d->SelectedPath();
    d->CBoxDir->setEditText(QString::fromStdString(c));
    // Button1 opens the typed folder in the tree, as SelectedPath then shows.
    d->Button1->click();  // "-->"
    typed = d->SelectedPath();
    // A click in the tree puts its folder into the box.
    const QModelIndex parent = d->STVDir->currentIndex().parent();
    d->STVDir->setCurrentIndex(parent);
    clicked = d->CBoxDir->currentText();
    d->btncancel->click();
  });
  EXPECT_EQ(first.toStdString(), a);
  EXPECT_EQ(typed.toStdString(), c);
  EXPECT_EQ(clicked.toStdString(), sandbox_.dir());
}

TEST_F(OpenDirTest, AddDirectoryCreatesNewFolderAndStartsItsRename) {
  const std::string base = sandbox_.path("base");
  fs::create_directories(base);
  std::string chosen = base;
  bool editing = false;
  QString selected, boxText;
  Choose(chosen, [&](TFrmOpenDir* d) {
    d->btnAddDirectory->click();
    // After the add, the new folder's rename editor is on the current tree index. Escape ends the
    // edit and keeps the default name.
    QWidget* editor = d->STVDir->indexWidget(d->STVDir->currentIndex());
    editing = editor != nullptr;
    selected = d->SelectedPath();
    boxText = d->CBoxDir->currentText();
    if (editor) QTest::keyClick(editor, Qt::Key_Escape);
    // Again under the same folder: the next free name.
    d->OpenPath(QString::fromStdString(base));
    // Under the same folder, "New Folder" is taken, so the second add creates "New Folder (2)".
    d->btnAddDirectory->click();
    d->btncancel->click();
  });
  EXPECT_TRUE(fs::is_directory(base + "/New Folder"));
  EXPECT_TRUE(fs::is_directory(base + "/New Folder (2)"));
  EXPECT_TRUE(editing);
  EXPECT_EQ(selected.toStdString(), base + "/New Folder");
  EXPECT_EQ(boxText.toStdString(), base + "/New Folder");
}

}  // namespace
}  // namespace halvoreen
