// Captions and the language menu, and the layout read at the first show.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <set>

#include "store/settings.h"
#include "store/translation.h"
#include "tests/app/mainwindow_fixture.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistview.h"
#include "views/qt/screenfit.h"

namespace halvoreen {
namespace {

using namespace test;

// Each test starts with a sandbox language file of two sections. The German one holds five keys,
// including an empty `Log=`. The Russian one holds a single key written in capitals, `&FILE`, so
// the tests can check empty entries and lookups that ignore case.
class LanguageTest : public MainWindowTest {
 protected:
  LanguageTest() {
    WriteFile(sandbox_.path("Halvoreen.lan"),
              "[German_CHARSET]\n&File=&Datei\nStop=Gestoppt\nTarget=Ziel\nLog=\n&Add=&Hinzufügen\n"
              "[RUSSIAN_CHARSET]\n&FILE=&Файл\n");
  }
  // The translator is reached through `ProgramTranslator()` rather than through the window, so the
  // language a test chose stays current after its window is gone; setting English here keeps the
  // next test from starting in it.
  ~LanguageTest() override { ProgramTranslator().SetCurrentLanguage("English"); }
  // The name must belong to an existing menu, since the result of `findChild` is used without a
  // check.
  QString Menu(const char* name) { return w().findChild<QMenu*>(QString::fromUtf8(name))->title(); }
  // Counts the checked entries among the seven language actions; the tests expect 0 when no
  // language was chosen or found and 1 after any choice, so a second mark left standing shows up
  // as 2.
  int Checked() {
    int n = 0;
    for (const char* name : {"MmenuChineseSimplified", "MmenuChineseTraditional", "MmenuEnglish",
                             "MmenuGerman", "MmenuRUSSIAN", "MmenuPolish", "MmenuSlovak"})
      n += w().action(QString::fromUtf8(name))->isChecked();
    return n;
  }
};

TEST_F(LanguageTest, EnglishByDefaultWithNoCheckMark) {
  Open();
  EXPECT_EQ(Menu("MenuFile"), "&File");
  EXPECT_EQ(w().action("MmenuAdd")->text(), "&Add");
  EXPECT_EQ(w().action("MmenuEdit")->text(), "&Edit...");
  EXPECT_EQ(w().action("MmenuAbout")->text(), "&About Halvoreen...");
  EXPECT_EQ(w().action("MmenuStart")->toolTip(), "Start job download");
  EXPECT_EQ(Checked(), 0);
  // The info pane's row count is taken here so the switching test can compare against the same 33
  // after changing languages.
  EXPECT_EQ(w().infoPane()->topLevelItemCount(), 33);
  EXPECT_EQ(w().tabs()->currentIndex(), 1);  // the first show ends on "Log"
}

TEST_F(LanguageTest, ChoosingALanguageTranslatesAtOnceAndIsStored) {
  Open();
  const std::string a = AddJob("http://127.0.0.1:1/a.bin");
  // The index follows the order of the list in `Checked()`: 0 and 1 are the two Chinese entries, 2
  // English, 3 German, 4 Russian, 5 Polish, 6 Slovak.
  w().ChooseLanguage(3);  // German
  EXPECT_EQ(Menu("MenuFile"), "&Datei");
  EXPECT_EQ(w().action("MmenuAdd")->text(), "&Hinzufügen");
  EXPECT_EQ(w().tabs()->tabText(1), "Log");  // an empty translation leaves the text
  EXPECT_EQ(w().tabs()->currentIndex(), 2);  // "Info" comes to the front
  // `AddJob` leaves the job unstarted, so its state column shows the caption keyed `Stop`, here
  // translated through the file's `Stop=Gestoppt`.
  EXPECT_EQ(w().jobList()->model()->index(Row(a), 0).data().toString(), "Gestoppt");
  EXPECT_EQ(w().jobList()->model()->headerData(1, Qt::Horizontal).toString(), "Ziel");
  EXPECT_TRUE(w().action("MmenuGerman")->isChecked());
  EXPECT_EQ(Checked(), 1);
  // What is stored is the section name from the language file, not the menu caption.
  EXPECT_EQ(ReadSetting(sandbox_.path("Halvoreen.ini"), "BaseOption", "language", ""),
            "German_CHARSET");

  // The menu's key is `&File` but the Russian section only has `&FILE`, so this passes only if the
  // lookup ignores case.
  w().ChooseLanguage(4);  // Russian: keys compare without case
  EXPECT_EQ(Menu("MenuFile"), "&Файл");
  // English needs no section in the file; choosing it brings back the built-in captions.
  w().ChooseLanguage(2);  // English
  EXPECT_EQ(Menu("MenuFile"), "&File");
  EXPECT_TRUE(w().action("MmenuEnglish")->isChecked());
  EXPECT_EQ(Checked(), 1);
  EXPECT_EQ(w().infoPane()->topLevelItemCount(), 33);  // no second set of proxy rows
}

TEST_F(LanguageTest, TheStoredLanguageIsInForceAtStart) {
  WriteSetting(sandbox_.path("Halvoreen.ini"), "BaseOption", "language", "German_CHARSET");
  Open();
  EXPECT_EQ(Menu("MenuFile"), "&Datei");
  EXPECT_TRUE(w().action("MmenuGerman")->isChecked());
}

// The environment's message locale for one test.
class MessagesLocale {
 public:
  // `LC_ALL` is unset because it would override `LANG` in the locale lookup; both old values are
  // kept for the destructor.
  explicit MessagesLocale(const char* lang)
      : saved_(qgetenv("LANG")), savedAll_(qgetenv("LC_ALL")) {
    qunsetenv("LC_ALL");
    qputenv("LANG", lang);
  }
  ~MessagesLocale() {
    qputenv("LANG", saved_);
    // Only an `LC_ALL` that existed before is put back, so one that was unset stays unset.
    if (!savedAll_.isNull()) qputenv("LC_ALL", savedAll_);
  }

 private:
  QByteArray saved_, savedAll_;
};

TEST_F(LanguageTest, TheFirstStartTakesTheSystemLanguageWhenTheFileHasIt) {
  {
    MessagesLocale german("de_DE.UTF-8");
    Open();
    EXPECT_EQ(Menu("MenuFile"), "&Datei");
    EXPECT_TRUE(w().action("MmenuGerman")->isChecked());
    // Not a choice of the user: nothing is written.
    EXPECT_EQ(ReadSetting(sandbox_.path("Halvoreen.ini"), "BaseOption", "language", "none"),
              "none");
    // The window is dropped inside the block, before the guard restores the environment, so the
    // next phase opens a new window under its own locale.
    window_.reset();
  }
  {
    MessagesLocale slovak("sk_SK.UTF-8");  // no such section: English
    // The German phase left German current, and with no Slovak section nothing would replace it,
    // so the test resets the translator itself.
    ProgramTranslator().SetCurrentLanguage("English");
    Open();
    EXPECT_EQ(Menu("MenuFile"), "&File");
    EXPECT_EQ(Checked(), 0);
    window_.reset();
  }
  // A language chosen once wins over the system's.
  MessagesLocale german("de_DE.UTF-8");
  // `DEFAULT_CHARSET` is the value English has in `LanguageOfLocale` below; stored, it beats the
  // German system locale.
  WriteSetting(sandbox_.path("Halvoreen.ini"), "BaseOption", "language", "DEFAULT_CHARSET");
  Open();
  EXPECT_EQ(Menu("MenuFile"), "&File");
  EXPECT_TRUE(w().action("MmenuEnglish")->isChecked());
}

TEST_F(LanguageTest, ChoosingALanguageTheFileLacksSaysSo) {
  Open();
  // The lookup is repeated on each call because the box only exists after a choice the file cannot
  // serve.
  auto box = [&] { return w().findChild<QMessageBox*>("LanguageMissingBox"); };
  w().ChooseLanguage(3);  // German is in the file
  EXPECT_EQ(box(), nullptr);
  w().ChooseLanguage(6);  // Slovak is not
  ASSERT_NE(box(), nullptr);
  EXPECT_TRUE(box()->text().contains(QString::fromStdString(sandbox_.path("Halvoreen.lan"))));
  // The choice is marked even though the file lacks the language, so the menu reflects the stored
  // setting.
  EXPECT_TRUE(w().action("MmenuSlovak")->isChecked());
}

// Every text a window shows: captions of labels, buttons, group boxes, tabs, menus and headings.
std::set<QString> ShownTexts(QWidget* window) {
  // A set, so a caption shown in several places is checked once.
  std::set<QString> texts{window->windowTitle()};
  for (QLabel* w : window->findChildren<QLabel*>()) texts.insert(w->text());
  for (QAbstractButton* w : window->findChildren<QAbstractButton*>()) texts.insert(w->text());
  for (QGroupBox* w : window->findChildren<QGroupBox*>()) texts.insert(w->title());
  for (QTabWidget* w : window->findChildren<QTabWidget*>())
    for (int i = 0; i < w->count(); ++i) texts.insert(w->tabText(i));
  for (QMenu* w : window->findChildren<QMenu*>()) {
    // The job list's pop-up takes its entries' captions from their twins when it opens.
    if (w->objectName() == QLatin1String("pMenuFileList")) continue;
    texts.insert(w->title());
    for (QAction* a : w->actions()) texts.insert(a->text());
  }
  // Views without a model are skipped by the `m &&` test in the loop condition.
  for (QAbstractItemView* w : window->findChildren<QAbstractItemView*>()) {
    const QAbstractItemModel* m = w->model();
    for (int c = 0; m && c < m->columnCount(); ++c)
      texts.insert(m->headerData(c, Qt::Horizontal).toString());
  }
  return texts;
}

TEST_F(LanguageTest, TheSampleGermanFileCoversTheWindowsAndDialogs) {
  const std::string shipped =
      ReadFile(std::string(HALVOREEN_SOURCE_DIR) + "/app/lang/Halvoreen.lan");
  WriteFile(sandbox_.path("Halvoreen.lan"), shipped);
  WriteSetting(sandbox_.path("Halvoreen.ini"), "BaseOption", "language", "German_CHARSET");
  std::set<QString> german;
  // Only `key=value` lines count: `eq > 0` drops lines without `=` or starting with it, and lines
  // starting with `;` are skipped. Each value goes in as written and stripped of its `&` and
  // `...`, so `&Hinzufügen` yields `&Hinzufügen` and `Hinzufügen`.
  for (const QString& line : QString::fromStdString(shipped).split(QLatin1Char('\n')))
    if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0 && !line.startsWith(';')) {
      german.insert(line.mid(eq + 1).trimmed());
      // Tool buttons show a caption without its "&" and "...".
      german.insert(line.mid(eq + 1).trimmed().remove(QLatin1Char('&')));
      german.insert(
          line.mid(eq + 1).trimmed().remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    }
  // Texts that are the same in every language: figures, signs, names, examples.
  const QRegularExpression same(QStringLiteral(
      "^([^A-Za-z]*|[A-Z]|OK|URL|Info|Proxy|Port|Referer|User-Agent|Parameter|Pause|KB|k/s|\\.jpg|"
      "Halvoreen.*|http://.*|file://.*|.*@.*|Modem .*|Bps|B/s|&Download|Beta .*|"
      "Mehrfach-.*|Chinese\\(.*\\)|English|German|Russian|Polish|Slovak)$"));
  Open();
  AddJob("http://127.0.0.1:1/a.bin");
  std::set<QString> missing;
  // A text passes if the set holds it, its part before the first `": "`, or its form without `&`,
  // or if it matches `same`; anything else is listed with the window's object name in front.
  auto check = [&](QWidget* window) {
    for (const QString& text : ShownTexts(window))
      if (!text.isEmpty() && !german.count(text) && !german.count(text.section(": ", 0, 0)) &&
          !german.count(QString(text).remove(QLatin1Char('&'))) && !same.match(text).hasMatch())
        missing.insert(window->objectName() + ": " + text);
  };
  check(&w());
  // Each slot opens one window. The dialogs visible after 20 ms of events are checked and
  // rejected. The loop then waits until `NoDialogOpen` holds again, so the next slot is not
  // blocked by the last dialog.
  for (void (TfrmMain::*open)() : {&TfrmMain::MmenuAddClick, &TfrmMain::MmenuAddJobsClick,
                                   &TfrmMain::MmenuPreferencesClick, &TfrmMain::MmenuAboutClick}) {
    (w().*open)();
    PumpFor(20);
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(top);
      // Top-level widgets that are not dialogs, such as the main window itself, or dialogs already
      // hidden, are skipped.
      if (!dialog || !dialog->isVisible()) continue;
      check(dialog);
      dialog->reject();
    }
    PumpUntil([this] { return w().NoDialogOpen; }, 2000);
  }
  std::string list;
  for (const QString& m : missing) list += m.toStdString() + "\n";
  // Every caption without a German entry is printed on its own line, so one run names them all.
  EXPECT_TRUE(missing.empty()) << list;
}

// Only the language and, for Chinese, the region decide the value: `de` and `de_DE.UTF-8` agree,
// while `zh_CN` and `zh_TW` differ. English gives `DEFAULT_CHARSET`, and `C`, the empty string and
// languages without a menu entry give an empty value, which means no choice.
TEST(LanguageOfLocale, SystemLocalesToMenuValues) {
  const std::pair<const char*, const char*> cases[] = {{"de_DE.UTF-8", "German_CHARSET"},
                                                       {"de", "German_CHARSET"},
                                                       {"ru_RU.UTF-8", "RUSSIAN_CHARSET"},
                                                       {"pl_PL", "Polish_CHARSET"},
                                                       {"sk_SK.UTF-8", "Slovak_CHARSET"},
                                                       {"zh_CN.UTF-8", "GB2312_CHARSET"},
                                                       {"zh_TW.UTF-8", "CHINESEBIG5_CHARSET"},
                                                       {"en_GB.UTF-8", "DEFAULT_CHARSET"},
                                                       {"C", ""},
                                                       {"", ""},
                                                       {"fr_FR.UTF-8", ""},
                                                       {"C.UTF-8", ""}};
  for (const auto& [locale, value] : cases) EXPECT_EQ(LanguageOfLocale(locale), value) << locale;
}

TEST_F(LanguageTest, LayoutComesFromTheSettingsFile) {
  const std::string ini = sandbox_.path("Halvoreen.ini");
  // `COLWIDTHS` plus the column number is the key of one column's width in the `JobListWidth`
  // section.
  WriteSetting(ini, "JobListWidth", "COLWIDTHS2", "abc");
  WriteSetting(ini, "JobListWidth", "COLWIDTHS4", "77");
  Open();
  // A width that is not a number is no width: the column keeps its default instead of vanishing.
  EXPECT_EQ(w().jobList()->columnWidth(2), 100);
  EXPECT_EQ(w().jobList()->columnWidth(4), 77);
  // Without a stored width, "Target" takes what the other columns leave.
  int others = 0;
  for (int c = 0; c < 6; ++c)
    if (c != 1) others += w().jobList()->columnWidth(c);
  // Column 1 gets the viewport width minus the other five columns, but never less than 100.
  EXPECT_EQ(w().jobList()->columnWidth(1),
            std::max(100, w().jobList()->viewport()->width() - others));
  // Without a stored size: the design size, as far as the screen holds it.
  EXPECT_EQ(w().size(), QSize(816, 633).boundedTo(AvailableArea(&w()).size()));
}

}  // namespace
}  // namespace halvoreen
