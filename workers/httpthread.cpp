#include "workers/httpthread.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "store/address.h"
#include "store/cipher.h"
#include "store/inidocument.h"
#include "store/jobaddress.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/linebreak.h"
#include "store/numbers.h"
#include "store/settings.h"
#include "store/textforms.h"
#include "store/translation.h"
#include "workers/blocks.h"
#include "workers/checksumrun.h"
#include "workers/flushbuffer.h"
#include "workers/healing.h"
#include "workers/jobextras.h"
#include "workers/redirect.h"
#include "workers/remoteversion.h"

namespace halvoreen {
namespace {

constexpr int kSocketReadBytes = 512 * 1024;
// Below twice this a block's rest is asked for in one request.
constexpr int64_t kMinPiece = 1 << 20;
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();
// A piece lasts about this long at the connection's last measured speed, so that a slow
// connection never holds a long range that no other connection may split.
constexpr double kPieceSeconds = 2.0;
// Redirects followed in a row before the connection gives up.
constexpr int kMaxRedirects = 20;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The reason a failed request gives when the connection ends after too many of them.
HaltReason FailureOf(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HaltReason::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return HaltReason::kTimeout;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
      return HaltReason::kBadReply;
    default:
      return HaltReason::kConnectionLost;
  }
}

// The failure is a refusal by the other side (a proxy's handshake or log-in), which another
// attempt meets again: it is not waited out as a network that failed.
bool Refusal(CURLcode rc) {
  return rc == CURLE_PROXY || rc == CURLE_LOGIN_DENIED || rc == CURLE_REMOTE_ACCESS_DENIED ||
         rc == CURLE_AUTH_ERROR;
}

// A copy of list with one more line (nullptr when memory ran out).
curl_slist* CopyWith(const curl_slist* list, const std::string& line) {
  curl_slist* copy = nullptr;
  for (const curl_slist* l = list; l; l = l->next) {
    curl_slist* longer = curl_slist_append(copy, l->data);
    if (!longer) {
      curl_slist_free_all(copy);
      return nullptr;
    }
    copy = longer;
  }
  curl_slist* longer = curl_slist_append(copy, line.c_str());
  if (!longer) curl_slist_free_all(copy);
  return longer;
}

std::string FileDateText(const std::string& lastModified) {
  if (lastModified.empty()) return DateTimeTextFromDays(0);
  time_t t = curl_getdate(lastModified.c_str(), nullptr);
  return t < 0 ? DateTimeTextFromDays(0) : DateTimeTextFromUnix(t);
}

}  // namespace

bool MyHttpThread::Start(WorkerHost& host, WorkerParams params) {
  return Launch(host, std::make_shared<MyHttpThread>(host, std::move(params)));
}

MyHttpThread::MyHttpThread(WorkerHost& host, WorkerParams params)
    : ConnectionWorker(host, std::move(params)) {
  if (w_.port == 21 && w_.address.find(":21") == std::string::npos) {
    if (size_t at = w_.address.find(w_.server); at != std::string::npos && !w_.server.empty())
      w_.address.insert(at + w_.server.size(), ":21");
  }
  std::string_view trimmed = TrimBlanks(w_.address);
  if (trimmed.size() >= kLinkMarker.size() &&
      trimmed.substr(trimmed.size() - kLinkMarker.size()) == kLinkMarker)
    w_.address = std::string(trimmed.substr(0, trimmed.size() - kLinkMarker.size()));
  conn_ =
      std::make_shared<CurlConnection>(slot().Share([] { return std::make_shared<CurlShare>(); }));
}

void MyHttpThread::Traffic(bool sent, const std::string& data) {
  std::string text = data;
  if (!sent) {
    // A chunked reply is cut at the CR LF that follows the chunk-size line.
    if (size_t c = text.find("chunked"); c != std::string::npos) {
      size_t cr = text.find("\r\n", c + 10);
      if (cr == std::string::npos) return;
      text = text.substr(0, cr + 1);
    }
  }
  Log(sent ? "<<- " : "->> ", text);
}

void MyHttpThread::ResetNetwork() {
  conn_->Reset();
  host_.slots().conn(p_).ConnBuffer = {};
}

std::string MyHttpThread::DataRange() const {
  if (oneStream_) return {};
  const int64_t start = host_.slots().conn(p_).ConnStart;
  // A closed range where the end is known: the reply ends there and the connection stays usable
  // for the next request.
  if (askedEnd_ > start && askedEnd_ < kNoEnd)
    return std::to_string(start) + "-" + std::to_string(askedEnd_ - 1);
  return start > 0 ? std::to_string(start) + "-" : std::string();
}

void MyHttpThread::PlanPiece() {
  ConnSlot& me = this->me();
  std::lock_guard lock(slot().JobLock);
  const int64_t start = me.ConnStart, end = me.ConnEnd;
  // While other connections may split the block, half of its rest is asked for: a split takes
  // the other half without cutting this request short, and the connection asks for the next
  // piece on the same connection. A small rest is asked for whole.
  const int64_t longest =
      speed_ > 0 ? std::max<int64_t>(kMinPiece, static_cast<int64_t>(speed_ * kPieceSeconds))
                 : 2 * kMinPiece;
  askedEnd_ = alone_ || end == kNoEnd || end - start <= 2 * kMinPiece
                  ? end
                  : start + std::min((end - start) / 2, longest);
  me.ConnAskedEnd = askedEnd_;
}

void MyHttpThread::LogRequest() {
  Log("Info", typeText_ + " " + std::to_string(p_));
  Log("Info", FormatMessage(T("Connect to host (%s:%d) ..."), w_.server, w_.port));
}

void MyHttpThread::PlanFirstRequest() {
  ConnSlot& me = this->me();
  planned_ = k_ != 0 || me.ConnFileReady;
  if (planned_) {
    PlanPiece();
    askStart_ = me.ConnStart;
    askRange_ = DataRange();
    return;
  }
  // Connection 0 before the partial file is ready: a fresh job's data starts at byte 0, a resumed
  // one's where its own block goes on (the block is assigned once the file is checked).
  const JobRecord rec(host_.store(), w_.jobKey);
  const auto own = rec.Block(0);
  if (!rec.SizeKnown()) {
    // The size comes with the reply; others may split the file before this request ends.
    askStart_ = 0;
    askedEnd_ = alone_ ? kNoEnd : 2 * kMinPiece;
    askRange_ = alone_ ? "0-" : "0-" + std::to_string(askedEnd_ - 1);
  } else if (own && own->begin >= 0 && own->done >= 0 && own->Next() < own->end &&
             own->end <= rec.Size(0)) {
    // (A record that cannot be true is checked with the file first: the probe below.)
    askStart_ = own->Next();
    askedEnd_ = alone_ || own->end - askStart_ <= 2 * kMinPiece
                    ? own->end
                    : askStart_ + (own->end - askStart_) / 2;
    askRange_ = std::to_string(askStart_) + "-" + std::to_string(askedEnd_ - 1);
  } else {
    askStart_ = -1;
    askedEnd_ = 0;
    askRange_ = "1-2";
  }
  me.ConnAskedEnd = askedEnd_ == kNoEnd ? 0 : askedEnd_;
}

void MyHttpThread::Configure(bool first) {
  CURL* h = conn_->easy();
  curl_easy_setopt(h, CURLOPT_URL, w_.address.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  // A user name and password in the address never leave in a Referer.
  const std::string referer = WithoutUserInfo(w_.referer.empty() ? w_.jobUrl : w_.referer);
  // A header value is one line: with a CR, LF or NUL in it nothing is sent (the thrown error
  // ends this attempt; the halt ends the connection).
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"Referer", &referer},
                                    {"User-Agent", &w_.userAgent},
                                    {"Authorization", &w_.user},
                                    {"Authorization", &w_.password}}) {
    if (!HoldsLineBreak(*value)) continue;
    Halt(HaltReason::kLineBreak, true);
    throw std::runtime_error(std::string("A line break or NUL character in the value of ") + name +
                             "; the request was not sent");
  }
  curl_easy_setopt(h, CURLOPT_REFERER, referer.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, w_.userAgent.c_str());
  if (w_.user != "anonymous" && !w_.user.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(h, CURLOPT_USERNAME, w_.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, w_.password.c_str());
  }
  static curl_slist* headers = [] {
    curl_slist* l = nullptr;
    l = curl_slist_append(l, "Pragma: no-cache");
    l = curl_slist_append(l, "Cache-Control: no-cache");
    l = curl_slist_append(l, "Accept: *.*");
    return l;
  }();
  // The job's own header lines join (or replace) these; its cookies go to the cookie engine.
  jobHeaders_.reset(WithJobHeaders(headers, w_.headers));
  const curl_slist* base = jobHeaders_ ? jobHeaders_.get() : headers;
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, base);
  GiveCookies(h, w_.cookies);
  const std::string range = first ? askRange_ : DataRange();
  curl_easy_setopt(h, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
  // A range is asked of the kept version only: a server whose file changed sends all of its new
  // one instead, which the version check then refuses.
  const std::string ifRange = range.empty() ? std::string() : IfRangeValue(KeptRemoteVersion());
  rangeHeaders_.reset(ifRange.empty() ? nullptr : CopyWith(base, "If-Range: " + ifRange));
  ifRangeSent_ = rangeHeaders_ != nullptr;
  if (ifRangeSent_) curl_easy_setopt(h, CURLOPT_HTTPHEADER, rangeHeaders_.get());
  // The job's receive buffer sets the split rule and the flush size; the socket is read in
  // larger pieces, which costs far fewer system calls at the same memory bound.
  // Under a rate limit the job's buffer is read at a time, so that the limit's waits stay short.
  const bool limited =
      (w_.jobLimit && w_.jobLimit->rate() > 0) || (w_.programLimit && w_.programLimit->rate() > 0);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE,
                   static_cast<long>(limited ? w_.buffer : std::max(w_.buffer, kSocketReadBytes)));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max(w_.timeout, 1)));
  // The read time-out: a transfer that receives nothing for that long fails.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(w_.timeout, 1)));

  const ProxyEntry& px = w_.proxy;
  const std::string hostPort = BracketedHost(px.address) + ":" + std::to_string(px.port);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 0L);
  if (px.type.rfind("HTTP", 0) == 0) {
    curl_easy_setopt(h, CURLOPT_PROXY, ("http://" + hostPort).c_str());
    curl_easy_setopt(h, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
    if (px.type == "HTTP <CONNECT>") curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
  } else if (px.type == "SOCKS4" || px.type == "SOCKS4A" || px.type == "SOCKS5") {
    curl_easy_setopt(h, CURLOPT_PROXY, hostPort.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYTYPE,
                     px.type == "SOCKS4"    ? CURLPROXY_SOCKS4
                     : px.type == "SOCKS4A" ? CURLPROXY_SOCKS4A
                                            : CURLPROXY_SOCKS5);
  }
  const bool proxied = px.type.rfind("HTTP", 0) == 0 || px.type.rfind("SOCKS", 0) == 0;
  if (proxied && !std::string(TrimBlanks(px.user)).empty()) {
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, px.user.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, px.password.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, nullptr);
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, nullptr);
  }
}

CURLcode MyHttpThread::Request(bool first) {
  probing_ = first;
  bodyStarted_ = false;
  bodyAccepted_ = false;
  bodyBytes_ = 0;
  Configure(first);
  conn_->onBody = [this](const char* d, size_t n) { return OnBody(d, n); };
  conn_->onTraffic = [this](bool sent, const std::string& t) { Traffic(sent, t); };
  conn_->shouldStop = [this] { return StopAskedAfterDueFlush(bodyAccepted_); };
  return conn_->Perform(first);
}

CURLcode MyHttpThread::TakeBody() {
  probing_ = false;
  bodyStarted_ = false;
  bodyAccepted_ = false;
  bodyBytes_ = 0;
  return conn_->Resume();
}

bool MyHttpThread::ReplyFitsBlock() const {
  const HttpReply& r = conn_->reply();
  const int64_t start = host_.slots().conn(p_).ConnStart;
  const int64_t size = host_.slots().jobOf(p_).SlotFileSize;
  // Without ranges the whole file comes, of the announced length when one was announced.
  if (oneStream_) return r.status == 200 && (size <= 0 || r.contentLength == size);
  return ReplyFitsRequest(r, start, size);
}

bool MyHttpThread::ServerBusy() {
  const HttpReply& r = conn_->reply();
  if (!StatusMayHeal(r.status)) return false;
  Log("Info", r.statusLine);
  const auto after = ParseRetryAfter(r.retryAfter, std::time(nullptr));
  me().ConnRetryAfter = after.value_or(-1);
  return true;
}

bool MyHttpThread::CertificateRefused(CURLcode rc) {
  if (rc != CURLE_PEER_FAILED_VERIFICATION || me().ConnStop) return false;
  // Another attempt meets the same certificate: the job halts at once, with the library's reason
  // (the name it does not match, its end of validity, the unknown authority).
  Log("Error", T(HaltText(HaltReason::kCertificateRefused)) + ": " + conn_->errorText());
  Halt(HaltReason::kCertificateRefused, true);
  return true;
}

bool MyHttpThread::SameRemoteVersion() {
  const HttpReply& r = conn_->reply();
  if (r.status != 200 && r.status != 206) return true;
  if (!AcceptRemoteVersion(HttpVersionOf(r), [&](std::string_view kept) {
        return CheckHttpVersion(kept, r, ifRangeSent_);
      }))
    return false;
  // Repr-Digest and Digest are of the whole file in a range's reply too; a mirror's address
  // (whose version is not compared either) names none for the job.
  if (fetchesJobAddress()) KeepServerChecksum(host_, w_.jobKey, p_, r.reprDigest, r.digest);
  return true;
}

bool MyHttpThread::OnBody(const char* data, size_t n) {
  ConnSlot& me = host_.slots().conn(p_);
  if (probing_) return false;  // the probe needs the headers only
  const bool first = !bodyStarted_;
  if (first) {
    bodyStarted_ = true;
    if (!SameRemoteVersion()) return false;
    if (ServerBusy()) {
      Failed(HaltReason::kServerBusy);
      return false;
    }
    if (!ReplyFitsBlock()) {
      // Another status, start or total than asked for: writing it would corrupt the file.
      Log("Error", T("The server's reply does not match the requested range") + ": " +
                       conn_->reply().statusLine + " " + conn_->reply().contentRange);
      Failed(HaltReason::kBadReply);
      return false;
    }
    bodyAccepted_ = true;
    Log("Info", T("Receiving data..."));
    firstFlushPending_ = true;
  }
  if (host_.StopAll()) return false;
  if (me.ConnStop || me.ConnClosed || !Throttle(n)) return false;
  me.ConnBuffer.insert(me.ConnBuffer.end(), data, data + n);
  bodyBytes_ += static_cast<int64_t>(n);
  if (FlushDue()) Flush();
  // A block that ends with the asked range lets its reply end, which keeps the connection.
  const bool replyEnds = me.ConnClosed && me.ConnFilePos >= askedEnd_ && !oneStream_;
  return (!me.ConnClosed || replyEnds) && !me.ConnRestart && !me.ConnStop;
}

void MyHttpThread::ProbeSize(int64_t& size) {
  ConnSlot& me = host_.slots().conn(p_);
  CURLcode rc = CURLE_OK;
  // An address the library refuses to send as it stands (blanks, bytes above 127) counts as
  // refused by the server: the encoded retry then sends it percent-encoded.
  auto errorStatus = [this, &rc] {
    const HttpReply& r = conn_->reply();
    return (r.status >= 300 && !r.HasLocation()) || rc == CURLE_URL_MALFORMAT;
  };
  while (!me.ConnStop && size <= 0) {
    LogRequest();
    size = 0;
    rc = CURLE_OK;
    if (!me.ConnStop) {
      rc = Request(true);
      firstResult_ = rc;
      size = conn_->reply().RangeTotal();
    }
    // A server that cannot serve now (and says so with its status) is asked again after a pause,
    // for a block's request and a first request alike; it is no missing file.
    if (!me.ConnStop && ServerBusy()) {
      conn_->Abandon();
      if (Failed(HaltReason::kServerBusy, true)) return;
      WaitForRetry();
      continue;
    }
    if (!me.ConnStop && errorStatus()) {
      Log("Info", "Base64Encoder URL");
      w_.address = EncodeAddress(w_.address);
      size = 0;
      rc = CURLE_OK;
      if (!me.ConnStop) {
        rc = Request(true);
        size = conn_->reply().RangeTotal();
      }
      if (errorStatus()) Halt(HaltReason::kFileNotFound, true);
    }
    if (CertificateRefused(rc)) return;
    const HttpReply& r = conn_->reply();
    if (r.HasLocation()) {
      if (me.ConnRedirects.fetch_add(1) + 1 > kMaxRedirects) {
        Log("Error", FormatMessage(T("More than %d redirects in a row"), "", kMaxRedirects));
        addressValid_ = false;
        Halt(HaltReason::kEndlessRedirects);
        return;
      }
      me.ConnRestart = true;
      const std::string location = AbsoluteLocation(w_.address, r.location);
      AddressProblem problem = AddressProblem::kNone;
      if (!RecordRedirect(host_.store(), w_.jobKey, k_, location, &problem)) {
        addressValid_ = false;
        me.ConnRestart = false;
        // Connection 0 halts at the size check; the rejected redirect is the reason.
        if (k_ == 0) slot().RecordHalt(HaltReason::kBadRedirect);
        if (problem == AddressProblem::kLineBreak) Log("Error", T(AddressProblemText(problem)));
        Log("Info", T(HaltText(HaltReason::kBadRedirect)));
      }
      Log("Info", T("Redirect link to other site") + "  " + location);
      return;
    }
    if (rc == CURLE_OK && r.status > 0) me.ConnRedirects = 0;
    if (!SameRemoteVersion()) return;
    if (conn_->headersTooLong()) {
      Log("Error", FormatMessage(T("The server's reply headers are longer than %d bytes"), "",
                                 CurlConnection::kMaxHeaderBytes));
      if (Failed(HaltReason::kBadReply, true)) return;
      WaitDelay(w_.delay);
      continue;
    }
    // Any other answer to a block's request is judged as its data: a 200 there is no sign of a
    // server without ranges but a reply that does not fit the block.
    if (planned_ && r.status >= 200 && r.status < 300) return;
    const int64_t announced =
        std::max<int64_t>(r.RangeStart(), 0) + std::max<int64_t>(r.contentLength, 0);
    const std::string type = Lower(std::string(TrimBlanks(r.contentType)));
    const bool ranged = Lower(r.contentRange.substr(0, 5)) == "bytes";
    // (An explicit length of 0 is no file to fetch.)
    if (!me.ConnStop && r.status == 200 && !ranged && r.contentLength != 0 &&
        (announced > 0 || type == "application/octet-stream" || type == "application/unknown")) {
      // The server ignores ranges, or does not say how long the file is: connection 0 fetches
      // it alone from its start.
      OneStream(r.contentLength > 0 ? r.contentLength : 0);
      return;
    }
    // (A range reply without a length, chunked, names the size in its Content-Range.)
    if (announced > 0 || (ranged && size > 0)) {
      if (!me.ConnStop && r.contentLength <= 0 && !ranged) Halt(HaltReason::kNoResume);
      // A range answer without a usable total ("bytes 1-2/*"): ask again after a pause.
      if (!me.ConnStop && size <= 0) {
        Log("Error", T("The server's reply does not match the requested range") + ": " +
                         r.statusLine + " " + r.contentRange);
        if (Failed(HaltReason::kBadReply, true)) return;
        WaitDelay(std::max(w_.delay, 1));
      }
    } else {
      // The library's own words say why nothing came (a name unknown, a refusal, TLS).
      if (rc != CURLE_OK && !conn_->aborted() && !conn_->errorText().empty())
        Log("Info", conn_->errorText());
      if (w_.delay == 0) {
        Log("Info", T(HaltText(HaltReason::kFileNotFound)));
      } else if (type == "application/octet-stream" || type == "application/unknown") {
        Halt(HaltReason::kSizeUnknown);
      } else {
        Log("Info", T(HaltText(HaltReason::kCannotConnect)));
      }
      // (A reply that names no file is the server's answer, not a network that failed: it is
      // not waited out.)
      if (!me.ConnStop && Failed(rc == CURLE_OK ? HaltReason::kCannotConnect : FailureOf(rc), true,
                                 rc == CURLE_OK || Refusal(rc)))
        return;
      WaitForRetry();
    }
  }
}

void MyHttpThread::OneStream(int64_t length) {
  ConnSlot& me = this->me();
  oneStream_ = true;
  oneStreamLength_ = length;
  if (k_ != 0) {
    // Only connection 0 fetches from such a server; the others end quietly.
    me.ConnHasBlock = false;
    me.ConnIdle = true;
    return;
  }
  if (!slot().SlotOneStream.exchange(true)) {
    // The halt's text stays in the log as a warning; the download goes on without ranges.
    Log("Warning", T(HaltText(length > 0 ? HaltReason::kNoResume : HaltReason::kSizeUnknown)));
    Log("Warning", T("One connection fetches the whole file; a stop or failure starts it again"));
    host_.OneStreamStarted(w_.jobKey);
  }
}

void MyHttpThread::TransferOneStream() {
  ConnSlot& me = this->me();
  const int64_t size = oneStreamLength_;
  JobRecord rec(host_.store(), w_.jobKey);
  if (size > 0 && !AcceptRemoteSize(size)) return;
  if (!me.ConnFileReady && !PrepareFile(size, FileDateText(conn_->reply().lastModified))) return;
  slot().SlotFileSize = size;
  // No resume: every attempt starts at the file's first byte.
  {
    std::lock_guard lock(slot().JobLock);
    for (int k = 0; k < kConnsPerJob; ++k)
      if (rec.Block(k) || k == 0) rec.SetBlock(k, BlockRange{k == 0 ? 0 : size, 0, size});
    rec.SetCurrSize(0);
    me.ConnStart = 0;
    me.ConnFilePos = 0;
    // A file of unknown length ends where the server's data ends.
    me.ConnEnd = size > 0 ? size : std::numeric_limits<int64_t>::max();
    me.ConnHasBlock = true;
    me.ConnBuffer.clear();
  }
  host_.BlockMapNew(w_.jobKey);
  me.ConnProbing = false;
  // The first request's answer is the whole file already: its body is taken as it comes.
  const CURLcode rc =
      conn_->pausedAtBody() && conn_->reply().status == 200 ? TakeBody() : Request(false);
  if (bodyAccepted_ && !me.ConnStop && !me.ConnClosed && !me.ConnBuffer.empty()) Flush();
  if (me.ConnStop || me.ConnRestart) return;
  if (conn_->headersTooLong()) {
    Failed(HaltReason::kBadReply);
  } else if (rc != CURLE_OK && !conn_->aborted()) {
    Log("Info", T("Error occurs when receiving data"));
    Failed(FailureOf(rc), false, Refusal(rc));
  } else if (rc == CURLE_OK && size <= 0 && bodyAccepted_) {
    // The whole body has arrived: its length is the file's size.
    const int64_t received = me.ConnFilePos;
    std::lock_guard lock(slot().JobLock);
    if (ftruncate(slot().SlotFile.fd(), received) != 0) {
      Failed(HaltReason::kFileError);
      return;
    }
    rec.SetSize(received);
    rec.SetBlock(0, BlockRange{0, received, received});
    rec.SetCurrSize(received);
    slot().SlotFileSize = received;
    host_.ShowJobSize(w_.jobKey, received);
    host_.JobProgress('E', w_.jobKey, 0, 0, p_);
  } else if (rc == CURLE_OK && !me.ConnClosed && me.ConnFilePos < me.ConnEnd) {
    // Shorter than announced: the next attempt starts again from zero.
    Failed(HaltReason::kConnectionLost);
  }
}

void MyHttpThread::Transfer() {
  ConnSlot& me = this->me();
  typeText_ = HttpConnectionTypeText(w_.proxy);
  if (k_ != 0 && slot().SlotOneStream) {
    me.ConnHasBlock = false;
    me.ConnIdle = true;
    return;
  }
  me.ConnProbing = true;
  int64_t size = 0;
  oneStream_ = false;
  alone_ = IntOr(host_.store().ReadJobValue(w_.jobKey, "split", "0"), 0) <= 1;
  // Once the size and the file are known the block comes first, and the first request asks for
  // it: the reply's headers serve as the probe, its body as the block's data.
  if (k_ != 0 || me.ConnFileReady) {
    AssignBlock(host_, p_, w_.buffer);
    if (!me.ConnHasBlock) return;
  }
  PlanFirstRequest();
  ProbeSize(size);
  if (me.ConnStop || me.ConnRestart) {
    conn_->Abandon();
    return;
  }
  if (oneStream_) {
    // Only connection 0 fetches from a server without ranges.
    if (k_ != 0) {
      conn_->Abandon();
      return;
    }
    TransferOneStream();
    return;
  }
  size = addressValid_ ? conn_->reply().RangeTotal() : 0;
  // (A block's request answered otherwise than with a range is refused with the data's check.)
  const bool judgedAsData = planned_ && conn_->reply().status != 206;
  if (!judgedAsData && !AcceptRemoteSize(size)) {
    conn_->Abandon();
    return;
  }
  if (!planned_) {
    if (k_ == 0 && !me.ConnFileReady &&
        !PrepareFile(size, FileDateText(conn_->reply().lastModified), false)) {
      conn_->Abandon();
      return;
    }
    AssignBlock(host_, p_, w_.buffer);
    // The others go on once block 0 is recorded for them to split.
    if (k_ == 0) MarkFileReady(host_, p_);
    if (!me.ConnHasBlock) {
      conn_->Abandon();
      return;
    }
  }
  me.ConnProbing = false;
  // The paused reply is the block's data when it starts where the block does; otherwise (a probe,
  // or a record that the file's check changed) the block is asked for on its own.
  const bool takeBody = conn_->pausedAtBody() && askStart_ >= 0 && askStart_ == me.ConnStart;
  CURLcode rc = CURLE_OK;
  if (takeBody) {
    askedEnd_ = std::min<int64_t>(askedEnd_, me.ConnEnd);
    rc = TakeBody();
  } else if (planned_ && !conn_->pausedAtBody()) {
    // The block's reply ended before any body: it is judged as the data request's.
    rc = firstResult_;
  } else {
    conn_->Abandon();
    PlanPiece();
    rc = Request(false);
  }
  for (;;) {
    const int64_t pieceStart = me.ConnStart;
    // Whatever arrived of the requested range is written, however the transfer ended.
    if (bodyAccepted_ && !me.ConnStop && !me.ConnClosed && !me.ConnBuffer.empty()) Flush();
    if (me.ConnStop || me.ConnRestart) break;
    if (conn_->headersTooLong()) {
      Log("Error", FormatMessage(T("The server's reply headers are longer than %d bytes"), "",
                                 CurlConnection::kMaxHeaderBytes));
      Failed(HaltReason::kBadReply);
    } else if (CertificateRefused(rc)) {
      break;
    } else if (rc != CURLE_OK && !conn_->aborted()) {
      if (rc == CURLE_OPERATION_TIMEDOUT)
        Log("Info", T(HaltText(HaltReason::kTimeout)));
      else if (rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING)
        Log("Info", T("Error occurs when receiving data"));
      else
        Log("Info", conn_->errorText());
      Failed(FailureOf(rc), false, Refusal(rc));
    } else if (rc == CURLE_OK && !me.ConnClosed && !bodyStarted_) {
      // An empty reply to the data request wrote nothing; fetch the block again.
      Failed(HaltReason::kConnectionLost);
    } else if (rc == CURLE_OK && bodyAccepted_ && !me.ConnClosed && me.ConnFilePos > pieceStart &&
               me.ConnFilePos < me.ConnEnd) {
      curl_off_t speed = 0;
      if (curl_easy_getinfo(conn_->easy(), CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK)
        speed_ = static_cast<double>(speed);
      // The reply ended within the block (a piece, or a server that sends less than asked):
      // the rest is asked for on the same connection.
      me.ConnStart = me.ConnFilePos.load();
      PlanPiece();
      LogRequest();
      rc = Request(false);
      continue;
    }
    break;
  }
  me.ConnAskedEnd = 0;
}

}  // namespace halvoreen
