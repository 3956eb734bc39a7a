#include "views/qt/localecompare.h"

#include <QCollator>
#include <QLocale>
#include <memory>
#include <optional>

namespace halvoreen {
namespace {

// What a row is sorted by: its text's collation key for the text columns, a number for the
// figures ("Size", "Ratio", "Bps") and a duration in seconds for "Time Left".
struct SortKey {
  std::optional<QCollatorSortKey> text;
  int64_t number = 0;
};

// The digits of a figure, whatever the locale's separators and the "%" around them; an empty
// text (nothing known yet) comes before 0.
int64_t FigureOf(const std::string& text) {
  int64_t n = -1;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    n = (n < 0 ? 0 : n) * 10 + (c - '0');
  }
  return n;
}

// "hh:nn:ss" in seconds; an empty text comes before 00:00:00.
int64_t SecondsOf(const std::string& text) {
  if (text.empty()) return -1;
  int64_t seconds = 0, part = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      part = part * 10 + (c - '0');
    } else if (c == ':') {
      seconds = (seconds + part) * 60;
      part = 0;
    }
  }
  return seconds + part;
}

int Compare(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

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
  const bool figure = column >= 2 && column <= 4;
  const bool duration = column == 5;
  rows.SortByColumnKeys(
      column,
      [&](const std::string& text) {
        SortKey key;
        if (figure) {
          key.number = FigureOf(text);
        } else if (duration) {
          key.number = SecondsOf(text);
        } else {
          key.text = collator.sortKey(QString::fromStdString(text));
        }
        return key;
      },
      [](const SortKey& a, const SortKey& b) {
        return a.text && b.text ? a.text->compare(*b.text) : Compare(a.number, b.number);
      });
}

}  // namespace halvoreen
