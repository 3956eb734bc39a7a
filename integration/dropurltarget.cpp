/*
 * Reads a dragged link's address and title out of QMimeData. Read takes the first non-file entry
 * of the URL list as the address. It then fills whatever is still missing from the text/x-moz-url
 * and _NETSCAPE_URL blocks, which DecodeUrlAndTitle decodes and UrlAndTitle splits into lines. The
 * WithText variants fall back to the first line of plain text when its scheme is http, https or
 * ftp. DragEnter reads the link once and keeps it in link_ until Drop or DragLeave clears it.
 */
#include "integration/dropurltarget.h"

#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace halvoreen {
namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kMozUrl = QStringLiteral("text/x-moz-url");
const QString kNetscapeUrl = QStringLiteral("_NETSCAPE_URL");

// A URL without a scheme counts as a file as well, so a bare path is never taken as an address.
bool IsFile(const QUrl& url) { return url.isLocalFile() || url.scheme().isEmpty(); }

// Firefox writes text/x-moz-url as UTF-16 (host order, sometimes with a byte-order mark);
// _NETSCAPE_URL and other sources use 8-bit text.
QString DecodeUrlAndTitle(const QByteArray& bytes) {
  // An even size with a zero byte is taken as UTF-16: ASCII text in UTF-16 carries a zero byte per
  // character, while 8-bit text normally has none.
  if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.contains('\0')) {
    QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    // A reversed mark shows the bytes were read in the wrong order; each pair is swapped, the text
    // decoded again and the mark removed.
    if (text.startsWith(QChar(0xFFFE))) {
      // The other byte order.
      QByteArray swapped = bytes;
      for (qsizetype i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
      text = QString::fromUtf16(reinterpret_cast<const char16_t*>(swapped.constData()),
                                swapped.size() / 2);
      text.remove(0, 1);
    }
    return text;
  }
  return QString::fromUtf8(bytes);
}

// Address and title lines of a text/x-moz-url or _NETSCAPE_URL block.
QStringList UrlAndTitle(const QByteArray& bytes) {
  QString text = DecodeUrlAndTitle(bytes);
  // Everything from the first zero character on is dropped, so a terminating zero does not end up
  // in the title.
  const qsizetype zero = text.indexOf(QChar(0));
  if (zero >= 0) text.truncate(zero);
  // Windows line ends are unified first, so "address\r\ntitle" splits into two lines with no stray
  // carriage return.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.split(QLatin1Char('\n'));
}

}  // namespace

bool TDropURLTarget::Acceptable(const QMimeData* data) {
  return data &&
         (data->hasFormat(kUriList) || data->hasFormat(kMozUrl) || data->hasFormat(kNetscapeUrl));
}

DroppedLink TDropURLTarget::Read(const QMimeData* data) {
  DroppedLink link;
  if (!Acceptable(data)) return link;
  for (const QUrl& url : data->urls()) {
    if (IsFile(url)) continue;
    link.address = url.toString();
    break;
  }
  // text/x-moz-url is looked at first, so its title wins over _NETSCAPE_URL's when both carry one.
  for (const QString& format : {kMozUrl, kNetscapeUrl}) {
    if (!data->hasFormat(format)) continue;
    const QStringList lines = UrlAndTitle(data->data(format));
    const QString address = lines.value(0).trimmed();
    if (link.address.isEmpty() && !address.isEmpty() && !IsFile(QUrl(address)))
      link.address = address;
    if (link.title.isEmpty()) link.title = lines.value(1).trimmed();
  }
  // Dropping only files gives an empty link even though Acceptable said yes.
  if (link.address.isEmpty()) return {};  // files only: accepted, nothing to add
  if (link.title.isEmpty()) link.title = link.address;
  return link;
}

namespace {

QString AddressInText(const QMimeData* data) {
  if (!data || !data->hasText()) return {};
  const QString line = data->text().trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
  const QString scheme = QUrl(line).scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
      scheme != QLatin1String("ftp"))
    return {};
  return line;
}

}  // namespace

bool TDropURLTarget::AcceptableWithText(const QMimeData* data) {
  return Acceptable(data) || !AddressInText(data).isEmpty();
}

DroppedLink TDropURLTarget::ReadWithText(const QMimeData* data) {
  DroppedLink link = Read(data);
  if (!link.address.isEmpty()) return link;
  // The plain-text address also serves as the title, since no title comes with it.
  link.address = link.title = AddressInText(data);
  return link;
}

bool TDropURLTarget::DragEnter(const QMimeData* data) {
  // Cleared first, so a refused drag leaves no link from an earlier one behind.
  link_ = {};
  if (!Acceptable(data)) return false;
  link_ = Read(data);
  return true;
}

DroppedLink TDropURLTarget::Drop() {
  DroppedLink link = std::move(link_);
  link_ = {};
  return link;
}

}  // namespace halvoreen
