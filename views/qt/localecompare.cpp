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

void SortRowsByColumn(JobRows& rows, int column) {
  QCollator collator(QLocale::system());
  collator.setCaseSensitivity(Qt::CaseSensitive);
  rows.SortByColumnKeys(
      column,
      [&collator](const std::string& text) {
        return collator.sortKey(QString::fromStdString(text));
      },
      [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b); });
}

}  // namespace halvoreen
