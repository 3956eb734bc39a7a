// Captions and the language menu, and the layout read at the first show.
#include <QMenu>
#include <QTabWidget>

#include "store/settings.h"
#include "store/translation.h"
#include "tests/app/mainwindow_fixture.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistview.h"

namespace halvoreen {
namespace {

using namespace test;

class LanguageTest : public MainWindowTest {
 protected:
  LanguageTest() {
    WriteFile(sandbox_.path("Halvoreen.lan"),
              "[German_CHARSET]\n&File=&Datei\nStop=Gestoppt\nTarget=Ziel\nLog=\n&Add=&Hinzufügen\n"
              "[RUSSIAN_CHARSET]\n&FILE=&Файл\n");
  }
  ~LanguageTest() override { ProgramTranslator().SetCurrentLanguage("English"); }
  QString Menu(const char* name) { return w().findChild<QMenu*>(QString::fromUtf8(name))->title(); }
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
  EXPECT_EQ(w().infoPane()->topLevelItemCount(), 33);
  EXPECT_EQ(w().tabs()->currentIndex(), 1);  // the first show ends on "Log"
}

TEST_F(LanguageTest, ChoosingALanguageTranslatesAtOnceAndIsStored) {
  Open();
  const std::string a = AddJob("http://127.0.0.1:1/a.bin");
  w().ChooseLanguage(3);  // German
  EXPECT_EQ(Menu("MenuFile"), "&Datei");
  EXPECT_EQ(w().action("MmenuAdd")->text(), "&Hinzufügen");
  EXPECT_EQ(w().tabs()->tabText(1), "Log");  // an empty translation leaves the text
  EXPECT_EQ(w().tabs()->currentIndex(), 2);  // "Info" comes to the front
  EXPECT_EQ(w().jobList()->model()->index(Row(a), 0).data().toString(), "Gestoppt");
  EXPECT_EQ(w().jobList()->model()->headerData(1, Qt::Horizontal).toString(), "Ziel");
  EXPECT_TRUE(w().action("MmenuGerman")->isChecked());
  EXPECT_EQ(Checked(), 1);
  EXPECT_EQ(ReadSetting(sandbox_.path("Halvoreen.ini"), "BaseOption", "language", ""),
            "German_CHARSET");

  w().ChooseLanguage(4);  // Russian: keys compare without case
  EXPECT_EQ(Menu("MenuFile"), "&Файл");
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

TEST_F(LanguageTest, LayoutComesFromTheSettingsFile) {
  const std::string ini = sandbox_.path("Halvoreen.ini");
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
  EXPECT_EQ(w().jobList()->columnWidth(1),
            std::max(100, w().jobList()->viewport()->width() - others));
  EXPECT_EQ(w().width(), 640);
  EXPECT_EQ(w().height(), 480);
}

}  // namespace
}  // namespace halvoreen
