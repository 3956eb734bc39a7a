#pragma once
// UI text translation: the language file read once into memory, and T(text), which every shown
// text and log message passes through. Lookups are safe from any thread.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "store/inidocument.h"

namespace halvoreen {

// The seven values the language menu writes, with the character set each gives the font
// (-1: unchanged).
struct LanguageChoice {
  std::string_view menuCaption;
  std::string_view value;
  int charset;
};
inline constexpr LanguageChoice kLanguages[] = {
    {"Chinese(Simplified)", "GB2312_CHARSET", 134},
    {"Chinese(Traditional)", "CHINESEBIG5_CHARSET", 136},
    {"English", "DEFAULT_CHARSET", -1},
    {"German", "German_CHARSET", 1},
    {"Russian", "RUSSIAN_CHARSET", 204},
    {"Polish", "Polish_CHARSET", 1},
    {"Slovak", "Slovak_CHARSET", 1},
};
inline constexpr std::string_view kDefaultLanguage = "English";
// The menu value of a system language (ISO 639 code, "de"; for Chinese the region or script
// decides: "zh_TW", "zh_HK" and "Hant" are Traditional); empty when the menu has none.
std::string_view LanguageOfLocale(std::string_view localeName);

class Translator {
 public:
  // Reads the language file; a missing file leaves every text as written.
  void Load(const std::string& languageFile);
  void LoadFromText(std::string_view text);
  void SetCurrentLanguage(std::string_view language);
  std::string CurrentLanguage() const;
  // The entry for text in the current language's section; text itself when there is no entry
  // or its value is empty. Section and key compare without case.
  std::string Translate(std::string_view text) const;
  // The language file has a section for this value (a menu value such as "German_CHARSET").
  bool HasLanguage(std::string_view language) const;

 private:
  mutable std::shared_mutex mutex_;
  IniDocument doc_;
  std::string language_{kDefaultLanguage};
};

// The program's one translation source.
Translator& ProgramTranslator();
inline std::string T(std::string_view text) { return ProgramTranslator().Translate(text); }
// A translated pattern with its values put in: the first "%s" gets text, the first "%d" number.
std::string FormatMessage(std::string pattern, std::string_view text, long long number);

}  // namespace halvoreen
