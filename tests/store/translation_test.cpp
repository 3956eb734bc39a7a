/*
 * Tests Translator, which loads a sectioned language text, finds a text's translation in the
 * section of the current language, and returns the text unchanged when no translation applies. The
 * program-wide translator reached through T() and the kLanguages menu table are also checked.
 */
#include "store/translation.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

// Lines end in CRLF, and a blank line separates the sections. The "Time Left = ... " line has
// spaces around its key and after its value, yet the lookup of "Time Left" returns the value
// without the trailing space.
const char* const kLanguageFile =
    "[RUSSIAN_CHARSET]\r\n"
    "&FILE=\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb\r\n"  // matches "&File" without regard to case
    "Log=\r\n"                                    // empty: the English text stays
    "Stop=\xd0\xa1\xd1\x82\xd0\xbe\xd0\xbf\r\n"
    "Time Left = \xd0\x9e\xd1\x81\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd1\x81\xd1\x8c \r\n"
    "\r\n"
    "[German_CHARSET]\r\n"
    "&File=&Datei\r\n"
    "&About Halvoreen...=&\xc3\x9c"
    "ber Halvoreen...\r\n";

// Section names and keys match regardless of case, as the lowercase "russian_charset" and "&file"
// lookups show. An empty value, a missing key, a key found only in another section and a missing
// section all return the input unchanged. CurrentLanguage reads the name back exactly as it was
// set.
TEST(Translation, LooksUpTheCurrentLanguageWithFallbacks) {
  Translator tr;
  tr.LoadFromText(kLanguageFile);
  struct {
    const char* language;
    const char* text;
    const char* expected;
  } cases[] = {
      {"RUSSIAN_CHARSET", "&File", "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb"},
      {"russian_charset", "&file", "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb"},
      {"RUSSIAN_CHARSET", "Log", "Log"},      // empty value
      {"RUSSIAN_CHARSET", "&Edit", "&Edit"},  // missing key
      {"RUSSIAN_CHARSET", "Time Left",
       "\xd0\x9e\xd1\x81\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd1\x81\xd1\x8c"},
      {"German_CHARSET", "&File", "&Datei"},
      {"German_CHARSET", "&About Halvoreen...",
       "&\xc3\x9c"
       "ber Halvoreen..."},
      {"German_CHARSET", "Stop", "Stop"},    // only in another section
      {"Polish_CHARSET", "&File", "&File"},  // missing section
      {"English", "&File", "&File"},         // the default language has no section
      {"DEFAULT_CHARSET", "", ""},
  };
  for (const auto& c : cases) {
    tr.SetCurrentLanguage(c.language);
    EXPECT_EQ(tr.CurrentLanguage(), c.language);
    EXPECT_EQ(tr.Translate(c.text), c.expected) << c.language << " / " << c.text;
  }
}

// A fresh Translator reports "English" before any language is set. Loading a file that does not
// exist leaves texts passing through untranslated.
TEST(Translation, DefaultsToEnglishAndNeedsNoFile) {
  test::Sandbox box;
  Translator tr;
  EXPECT_EQ(tr.CurrentLanguage(), "English");
  tr.Load(box.path("Halvoreen.lan"));  // absent
  EXPECT_EQ(tr.Translate("&File"), "&File");
}

// T() goes through ProgramTranslator, which the whole program shares. The test therefore saves the
// current language, then restores it and loads an empty text at the end. Each SetCurrentLanguage
// changes T()'s output at once, with no reload in between.
TEST(Translation, LanguageSwitchesTakeEffectAtOnce) {
  test::Sandbox box;
  test::WriteFile(box.path("Halvoreen.lan"), kLanguageFile);
  Translator& tr = ProgramTranslator();
  const std::string before = tr.CurrentLanguage();
  tr.Load(box.path("Halvoreen.lan"));
  tr.SetCurrentLanguage("RUSSIAN_CHARSET");
  EXPECT_EQ(T("&File"), "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb");
  tr.SetCurrentLanguage("German_CHARSET");
  EXPECT_EQ(T("&File"), "&Datei");
  // DEFAULT_CHARSET has no section in the text, so the English text comes back.
  tr.SetCurrentLanguage("DEFAULT_CHARSET");
  EXPECT_EQ(T("&File"), "&File");
  tr.SetCurrentLanguage(before);
  tr.LoadFromText("");
}

// Pins kLanguages entry by entry in menu order, with the charset numbers compared exactly as
// listed. The size ASSERT stops the loop before it indexes past a shorter table.
TEST(Translation, MenuValuesAndCharacterSets) {
  struct {
    std::string_view caption, value;
    int charset;
  } expected[] = {
      {"Chinese(Simplified)", "GB2312_CHARSET", 134},
      {"Chinese(Traditional)", "CHINESEBIG5_CHARSET", 136},
      {"English", "DEFAULT_CHARSET", -1},
      {"German", "German_CHARSET", 1},
      {"Russian", "RUSSIAN_CHARSET", 204},
      {"Polish", "Polish_CHARSET", 1},
      {"Slovak", "Slovak_CHARSET", 1},
  };
  ASSERT_EQ(std::size(kLanguages), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(kLanguages[i].menuCaption, expected[i].caption);
    EXPECT_EQ(kLanguages[i].value, expected[i].value);
    EXPECT_EQ(kLanguages[i].charset, expected[i].charset);
  }
}

}  // namespace
}  // namespace halvoreen
