#include "store/translation.h"

#include "store/atomicfile.h"

namespace halvoreen {

void Translator::Load(const std::string& languageFile) {
  auto text = ReadWholeFile(languageFile);
  LoadFromText(text.value_or(""));
}

void Translator::LoadFromText(std::string_view text) {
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
  return std::string((v && !v->empty()) ? *v : text);
}

std::string FormatMessage(std::string pattern, std::string_view text, long long number) {
  if (size_t i = pattern.find("%s"); i != std::string::npos) pattern.replace(i, 2, text);
  if (size_t i = pattern.find("%d"); i != std::string::npos)
    pattern.replace(i, 2, std::to_string(number));
  return pattern;
}

Translator& ProgramTranslator() {
  static Translator translator;
  return translator;
}

}  // namespace halvoreen
