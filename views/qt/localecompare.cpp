#include "views/qt/localecompare.h"

#include <QCollator>
#include <QLocale>
#include <memory>

namespace halvoreen {

TextCompare LocaleTextCompare() {
  auto collator = std::make_shared<QCollator>(QLocale::system());
  collator->setCaseSensitivity(Qt::CaseSensitive);
  return [collator](const std::string& a, const std::string& b) {
    return collator->compare(QString::fromStdString(a), QString::fromStdString(b));
  };
}

}  // namespace halvoreen
