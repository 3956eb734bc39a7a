/*
 * Builds the 20 proxy combo boxes, their "S" buttons, two headings and the row numbers 1-10 at
 * fixed pixel places inside a parent, and returns the pointers in a ProxyChoosers value.
 * ProxyChoosersSize gives the room those places need. ProxyChooserItems reads the list of names,
 * and FillProxyChoosers loads that list into every box and selects the defaults. SameProxy is what
 * each "S" button runs: it copies one box's choice into the rest of its column.
 */
#include "dialogs/proxychoosers.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "store/settings.h"

namespace halvoreen {
namespace {

// The places of the original forms: rows 32 pixels apart from top 40, HTTP at left 60, FTP at 240.
constexpr int kRowTop = 40;
constexpr int kRowStep = 32;
constexpr int kBoxHeight = 22;
constexpr int kBoxWidth = 160;
constexpr int kHttpLeft = 60;
constexpr int kFtpLeft = 240;

}  // namespace

QSize ProxyChoosersSize() {
  // Width 240 + 160 + 1 + 15 + 14 = 430: the FTP box's right edge is at 400, then a 1-pixel gap,
  // then the 15-wide "S" button ending at 416, then a 14-pixel margin. Height 40 + 320 = 360.
  return QSize(kFtpLeft + kBoxWidth + 1 + 15 + 14, kRowTop + 10 * kRowStep);
}

ProxyChoosers CreateProxyChoosers(QWidget* parent, bool editable) {
  ProxyChoosers c;
  c.httpHeading = new QLabel(QStringLiteral("Http Proxy"), parent);
  c.httpHeading->setObjectName(QStringLiteral("LblHttpProxy"));
  c.httpHeading->move(kHttpLeft, kRowTop - 20);
  c.ftpHeading = new QLabel(QStringLiteral("Ftp Proxy"), parent);
  c.ftpHeading->setObjectName(QStringLiteral("LblFtpProxy"));
  c.ftpHeading->move(kFtpLeft, kRowTop - 20);
  for (int k = 0; k < 10; ++k) {
    auto* number = new QLabel(QString::number(k + 1), parent);
    number->setObjectName(QStringLiteral("LblProxyRow%1").arg(k));
    number->setGeometry(10, kRowTop + kRowStep * k, 40, kBoxHeight);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int i = 0; i < 20; ++i) {
    // k is the row. For example, i = 13 is an FTP box in row 3 at y = 40 + 96 = 136.
    const int k = i % 10;
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("CBxProxy%1").arg(i));
    box->setProperty("tag", i);
    box->setEditable(editable);
    if (editable) box->setInsertPolicy(QComboBox::NoInsert);
    box->setGeometry(i < 10 ? kHttpLeft : kFtpLeft, kRowTop + kRowStep * k, kBoxWidth, kBoxHeight);
    c.boxes[i] = box;
    auto* same = new QPushButton(QStringLiteral("S"), parent);
    same->setObjectName(QStringLiteral("CBtnSameProxy%1").arg(i));
    same->setProperty("tag", i);
    same->setGeometry(box->x() + box->width() + 1, box->y(), 15, kBoxHeight - 3);
    same->setAutoDefault(false);
    same->setFocusPolicy(Qt::TabFocus);
    c.same[i] = same;
  }
  // Wired in a separate loop because each lambda copies c. Inside the first loop, the copy would
  // hold null pointers for the boxes not yet made.
  for (int i = 0; i < 20; ++i)
    QObject::connect(c.same[i], &QPushButton::clicked, c.same[i], [c, i] { SameProxy(c, i); });
  return c;
}

QStringList ProxyChooserItems(const std::string& settingsFile) {
  QStringList names;
  for (const IniDocument::Entry& e : ReadSettingSection(settingsFile, "ProxyList"))
    names << QString::fromStdString(e.key);
  // "Direct Connection" is always the last item, after the names read from "ProxyList".
  names << QString::fromStdString(std::string(kDirectConnection));
  return names;
}

void FillProxyChoosers(const ProxyChoosers& choosers, const QStringList& items,
                       const std::string& httpDefault, const std::string& ftpDefault) {
  auto lastEqual = [&items](const std::string& name) {
    const int at = static_cast<int>(items.lastIndexOf(QString::fromStdString(name)));
    // If no item matches, the last item is used, which is "Direct Connection" for a list from
    // ProxyChooserItems. For items A, B, A, Direct: default "A" gives 2 and default "Z" gives 3.
    return at >= 0 ? at : static_cast<int>(items.size()) - 1;
  };
  const int http = lastEqual(httpDefault);
  const int ftp = lastEqual(ftpDefault);
  for (int i = 0; i < 20; ++i) {
    // Clearing first keeps a second fill from duplicating the items.
    choosers.boxes[i]->clear();
    choosers.boxes[i]->addItems(items);
    choosers.boxes[i]->setCurrentIndex(i < 10 ? http : ftp);
  }
}

void SameProxy(const ProxyChoosers& choosers, int n) {
  const int first = n < 10 ? 0 : 10;
  const QComboBox* source = choosers.boxes[n];
  const QString text = source->currentText();
  const int index = source->currentIndex();
  for (int i = first; i < first + 10; ++i) {
    QComboBox* box = choosers.boxes[i];
    if (box == source) continue;
    // The index is copied. Editable boxes also get the text, so a typed name that is not in the
    // list is carried to the other boxes. For n = 14 the loop sets boxes 10-19, except 14 itself.
    box->setCurrentIndex(index);
    if (box->isEditable()) box->setEditText(text);
  }
}

}  // namespace halvoreen
