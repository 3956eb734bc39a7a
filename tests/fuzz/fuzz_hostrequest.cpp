// The extension's JSON request as halvoreen-nm-host parses it: any message is taken or refused
// with a reason, a taken one becomes a hand-off text that the running program reads back into
// the same address (or list of addresses) and that fits one frame, and every answer is JSON.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/nmhost/hostrequest.h"
#include "control/handoff.h"
#include "integration/channel/handoffframe.h"
#include "integration/channel/handofftext.h"
#include "store/linebreak.h"

using namespace halvoreen;

namespace {

std::string Member(const QJsonObject& object, const char* name) {
  return object.value(QLatin1String(name)).toString().toStdString();
}

// The referring page as the jobs get it: one with a line break in it is dropped.
std::string SentReferer(const std::string& page) { return HoldsLineBreak(page) ? "" : page; }

bool IsJsonObject(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  return error.error == QJsonParseError::NoError && document.isObject();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);
  const HostRequest request = ParseHostRequest(json);
  if (!IsJsonObject(HostAnswer(request.valid, "failed", request.error))) __builtin_trap();
  if (!request.valid) {
    if (request.error.empty()) __builtin_trap();
    return 0;
  }
  if (request.text.size() > kHandOffMaxPayload || request.text.find('\0') != std::string::npos)
    __builtin_trap();
  HandOffFrameReader reader;
  if (reader.Feed(EncodeHandOffFrame(HandOffKind::kText, request.text)) !=
          HandOffFrameReader::Status::kComplete ||
      reader.payload() != request.text)
    __builtin_trap();

  // What the running program reads from the text is what the message said.
  const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
  HandOffTexts texts;
  const HandOffForm form = ParseHandOffText(request.text, texts);
  if (Member(message, "kind") == "link") {
    if (form != HandOffForm::kSingleAddress ||
        texts.PendingUrl != HandOffField(Member(message, "url")) ||
        texts.PendingNote != HandOffField(Member(message, "comment")) ||
        texts.PendingReferer != SentReferer(HandOffField(Member(message, "referer"))))
      __builtin_trap();
    return 0;
  }
  if (form != HandOffForm::kAddressList) __builtin_trap();
  // A referring page that would make the list look like a single address is left out.
  const std::string referer = SentReferer(HandOffField(Member(message, "referer")));
  if (texts.PendingBatchReferer != (referer.rfind("URLADD", 0) == 0 ? "" : referer))
    __builtin_trap();
  size_t taken = 0;
  for (const QJsonValue link : message.value(QLatin1String("links")).toArray()) {
    const std::string url = HandOffField(Member(link.toObject(), "url"));
    if (url.empty()) continue;
    HandOffTexts one;  // the receiver keeps web and FTP addresses only
    ParseHandOffText(AddressListText("", {{url, ""}}), one);
    if (one.PendingBatchUrls.empty()) continue;
    if (taken >= texts.PendingBatchUrls.size() || texts.PendingBatchUrls[taken] != url ||
        texts.PendingBatchComments[taken] != HandOffField(Member(link.toObject(), "comment")))
      __builtin_trap();
    ++taken;
  }
  if (taken != texts.PendingBatchUrls.size()) __builtin_trap();
  return 0;
}
