/*
 * Keeps one parsed language file and the chosen language behind a shared mutex, so that many
 * threads can translate at once while loading or switching language takes the lock alone.
 * Translate looks the text up as a key in the section named by the current language. Free
 * functions map a locale name to a language value, fill a message pattern and give the one
 * program-wide Translator.
 */
#include "store/translation.h"

#include "store/atomicfile.h"

namespace halvoreen {

void Translator::Load(const std::string& languageFile) {
  auto text = ReadWholeFile(languageFile);
  // When no text comes back, an empty document is parsed, so every lookup falls back to the text
  // itself.
  LoadFromText(text.value_or(""));
}

void Translator::LoadFromText(std::string_view text) {
  // Parsing happens before the lock is taken, so readers wait only for the move.
  IniDocument doc = IniDocument::Parse(text);
  std::unique_lock lock(mutex_);
  doc_ = std::move(doc);
}

void Translator::SetCurrentLanguage(std::string_view language) {
  std::unique_lock lock(mutex_);
  language_.assign(language);
}

std::string Translator::CurrentLanguage() const {
  std::shared_lock lock(mutex_);
  return language_;
}

std::string Translator::Translate(std::string_view text) const {
  std::shared_lock lock(mutex_);
  const auto v = doc_.Find(language_, text);
  // A present but empty value counts as no entry.
  return std::string((v && !v->empty()) ? *v : text);
}

bool Translator::HasLanguage(std::string_view language) const {
  std::shared_lock lock(mutex_);
  return doc_.HasSection(language);
}

std::string_view LanguageOfLocale(std::string_view name) {
  // The code ends at the first of _ - . @, so "zh_TW.UTF-8" gives "zh". The whole name is then
  // searched, and its "TW" picks Traditional.
  const std::string_view code = name.substr(0, name.find_first_of("_-.@"));
  if (code == "zh") {
    const bool traditional =
        name.find("TW") != std::string_view::npos || name.find("HK") != std::string_view::npos ||
        name.find("MO") != std::string_view::npos || name.find("Hant") != std::string_view::npos;
    return traditional ? "CHINESEBIG5_CHARSET" : "GB2312_CHARSET";
  }
  if (code == "en") return "DEFAULT_CHARSET";
  if (code == "de") return "German_CHARSET";
  if (code == "ru") return "RUSSIAN_CHARSET";
  if (code == "pl") return "Polish_CHARSET";
  if (code == "sk") return "Slovak_CHARSET";
  // Any other code, and an empty name, gives the empty value.
  return {};
}

std::string FormatMessage(std::string pattern, std::string_view text, long long number) {
  // Only the first %s is replaced, and then the first %d. Each step is skipped when its marker is
  // absent.
  if (size_t i = pattern.find("%s"); i != std::string::npos) pattern.replace(i, 2, text);
  if (size_t i = pattern.find("%d"); i != std::string::npos)
    pattern.replace(i, 2, std::to_string(number));
  return pattern;
}

Translator& ProgramTranslator() {
  // A function-local static is built once on first use, and C++ makes that initialisation
  // thread-safe.
  static Translator translator;
  return translator;
}

}  // namespace halvoreen
