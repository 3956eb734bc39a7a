/*
 * Turns one extension message into a hand-off text. The JSON is parsed, "kind" picks the
 * single-address or the address-list form, and every member that must be text is checked on the
 * way. Any refusal comes back from Refuse as valid false with a reason. HostAnswer writes the
 * host's reply as compact JSON.
 */
#include "app/nmhost/hostrequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "integration/channel/handoffframe.h"
#include "integration/channel/handofftext.h"

namespace halvoreen {
namespace {

// A text member: absent counts as empty, anything but a string is refused.
bool TextMember(const QJsonObject& object, const char* name, std::string& out) {
  // Absent and null both count as empty, so {"comment": null} passes with an empty comment while
  // {"comment": 3} refuses the message.
  const QJsonValue value = object.value(QLatin1String(name));
  if (value.isUndefined() || value.isNull()) {
    out.clear();
    return true;
  }
  if (!value.isString()) return false;
  out = value.toString().toStdString();
  return true;
}

HostRequest Refuse(std::string error) { return HostRequest{false, {}, std::move(error)}; }

}  // namespace

HostRequest ParseHostRequest(const std::string& json) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject())
    return Refuse("the message is not a JSON object");
  const QJsonObject message = document.object();
  // A missing or non-text kind gives an empty string, which falls through to the final refusal.
  const QString kind = message.value(QLatin1String("kind")).toString();
  std::string referer;
  if (!TextMember(message, "referer", referer)) return Refuse("\"referer\" is not a text");
  HostRequest request;
  if (kind == QLatin1String("link")) {
    std::string url;
    std::string comment;
    if (!TextMember(message, "url", url) || !TextMember(message, "comment", comment))
      return Refuse("\"url\" and \"comment\" must be texts");
    // An absent url passed TextMember as empty, so this is where a link without an address is
    // refused.
    if (url.empty()) return Refuse("the link has no address");
    request.text = SingleAddressText(url, comment, referer);
  } else if (kind == QLatin1String("list")) {
    const QJsonValue links = message.value(QLatin1String("links"));
    if (!links.isArray()) return Refuse("\"links\" is not a list");
    std::vector<BrowserLink> entries;
    for (const QJsonValue entry : links.toArray()) {
      BrowserLink link;
      // The first bad entry refuses the whole list; no partial list is handed on.
      if (!entry.isObject() || !TextMember(entry.toObject(), "url", link.url) ||
          !TextMember(entry.toObject(), "comment", link.comment))
        return Refuse("every link must be an object with the texts \"url\" and \"comment\"");
      entries.push_back(std::move(link));
    }
    request.text = AddressListText(referer, entries);
  } else {
    return Refuse("\"kind\" must be \"link\" or \"list\"");
  }
  // The limit applies to the finished text, not the JSON. The shift gives MiB for the message: a
  // limit of 8388608 bytes would read 8 MiB.
  if (request.text.size() > kHandOffMaxPayload)
    return Refuse("the message is larger than Halvoreen takes (" +
                  std::to_string(kHandOffMaxPayload >> 20) + " MiB)");
  request.valid = true;
  return request;
}

std::string HostAnswer(bool ok, const std::string& result, const std::string& error) {
  QJsonObject answer{{QStringLiteral("ok"), ok},
                     {QStringLiteral("result"), QString::fromStdString(result)}};
  // With an empty error the answer holds only ok and result.
  if (!error.empty()) answer.insert(QStringLiteral("error"), QString::fromStdString(error));
  return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace halvoreen
