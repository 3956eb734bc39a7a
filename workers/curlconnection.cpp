/*
 * Wraps libcurl for the workers: it parses reply headers into HttpReply, checks whether a reply
 * matches a ranged request, shares the DNS cache and TLS sessions between handles, and runs one
 * easy handle through a private multi handle. Perform attaches the easy handle and Drive pumps it,
 * polling at most 100 ms at a time so that Cancel's wakeup or shouldStop can cut it, while the
 * header, write and debug callbacks fill reply_, onBody and onTraffic. With pauseAtBody the write
 * callback pauses the transfer and Drive returns with the handle still attached; Resume or Abandon
 * must follow, and Finish detaches the handle at the end.
 */
#include "workers/curlconnection.h"

#include <cstdlib>
#include <mutex>

#include "store/inidocument.h"
#include "store/numbers.h"

namespace halvoreen {
// std::call_once makes concurrent first callers wait until the one global init has run.
void GlobalCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

int64_t HttpReply::RangeStart() const {
  // "bytes a-b/total"
  size_t sp = contentRange.find(' ');
  size_t dash = contentRange.find('-');
  // A dash before the space means no number sits between them, so the value is unusable.
  if (sp == std::string::npos || dash == std::string::npos || dash < sp) return -1;
  return IntegerOr(contentRange.substr(sp + 1, dash - sp - 1), -1);
}

int64_t HttpReply::RangeTotal() const {
  // Only the first 100 characters are searched, which bounds the work on an oversized value.
  std::string head = contentRange.substr(0, 100);
  size_t slash = head.find('/');
  if (slash == std::string::npos) return 0;
  int64_t v = IntegerOr(head.substr(slash + 1), 0);
  return v > 0 ? v : 0;
}

void TakeHeaderLine(HttpReply& r, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Trailing CR and LF are stripped first, so the same line works with or without them.
  if (StartsWithNoCase(line, "HTTP/")) {
    // A new reply (also after a proxy's CONNECT answer): forget the previous one.
    r = HttpReply{};
    r.statusLine = std::string(line);
    // "HTTP/1.1 206 Partial Content" gives the three characters "206"; "HTTP/2 200" gives "200".
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos)
      r.status = static_cast<long>(IntegerOr(line.substr(sp + 1, 3), 0));
    return;
  }
  // The blank line that ends a header block has no colon and is skipped here.
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = TrimBlanks(line.substr(0, colon));
  std::string value(TrimBlanks(line.substr(colon + 1)));
  if (EqualsNoCase(name, "Location"))
    r.location = value;
  else if (EqualsNoCase(name, "Content-Type"))
    r.contentType = value;
  else if (EqualsNoCase(name, "Content-Range"))
    r.contentRange = value;
  else if (EqualsNoCase(name, "Content-Length"))
    r.contentLength = IntegerOr(value, -1);
  else if (EqualsNoCase(name, "Last-Modified"))
    r.lastModified = value;
  else if (EqualsNoCase(name, "ETag"))
    r.etag = value;
  else if (EqualsNoCase(name, "Retry-After"))
    r.retryAfter = value;
  else if (EqualsNoCase(name, "Repr-Digest"))
    r.reprDigest += (r.reprDigest.empty() ? "" : ",") + value;
  else if (EqualsNoCase(name, "Digest"))
    r.digest += (r.digest.empty() ? "" : ",") + value;
}

// Example: start 1000, size 5000 needs a 206 whose range starts at 1000 with total 5000; start 0
// also accepts a 200 with Content-Length 5000.
bool ReplyFitsRequest(const HttpReply& r, int64_t start, int64_t size) {
  if (start > 0) return r.status == 206 && r.RangeStart() == start && r.RangeTotal() == size;
  if (r.status == 200) return r.contentLength == size;
  return r.status == 206 && r.RangeStart() == 0 && r.RangeTotal() == size;
}

CurlShare::CurlShare() {
  GlobalCurlInit();
  share_ = curl_share_init();
  if (!share_) return;
  // curl calls these around each use of shared data; USERDATA hands them this object, which is why
  // it cannot be copied.
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShare::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShare::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  // Only DNS and TLS session data are shared, so only those two slots of locks_ are used.
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CurlShare::~CurlShare() {
  if (share_) curl_share_cleanup(share_);
}

// One mutex per kind of shared data, so a DNS lookup never waits on a TLS session use.
void CurlShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CurlShare*>(self)->locks_[data].lock();
}

void CurlShare::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CurlShare*>(self)->locks_[data].unlock();
}

// The easy handle is attached to multi_ only while a transfer runs (Perform to Finish).
CurlConnection::CurlConnection(std::shared_ptr<CurlShare> share) : share_(std::move(share)) {
  GlobalCurlInit();
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  InstallCallbacks();
}

CurlConnection::~CurlConnection() {
  // A paused transfer is still attached to multi_ and is detached before either handle is freed.
  if (paused_) curl_multi_remove_handle(multi_, easy_);
  // The handle leaves the share before the share can go.
  if (easy_) curl_easy_cleanup(easy_);
  if (multi_) curl_multi_cleanup(multi_);
}

// A paused transfer is detached first, because curl_easy_reset clears every option, and the
// callbacks must then be installed again.
void CurlConnection::Reset() {
  if (paused_) {
    paused_ = false;
    Finish();
  }
  curl_easy_reset(easy_);
  InstallCallbacks();
}

void CurlConnection::InstallCallbacks() {
  // NOSIGNAL keeps libcurl from using signals for timeouts, which matters with several threads.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlConnection::HeaderCallback);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlConnection::WriteCallback);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &CurlConnection::DebugCallback);
  curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
  // The debug callback is only called in verbose mode; it is what feeds onTraffic.
  curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
  if (const char* ca = std::getenv("CURL_CA_BUNDLE"); ca && *ca)
    curl_easy_setopt(easy_, CURLOPT_CAINFO, ca);
  // Without a share whose handle exists, the connection keeps its own caches.
  if (share_ && share_->handle()) curl_easy_setopt(easy_, CURLOPT_SHARE, share_->handle());
}

size_t CurlConnection::HeaderCallback(char* data, size_t size, size_t n, void* self) {
  auto* c = static_cast<CurlConnection*>(self);
  // Every reply of a transfer together (proxy answers, interim replies and the final one).
  c->headerBytes_ += size * n;
  // Returning a count different from the size handed over makes libcurl fail the transfer;
  // headerBytes_ is not reset between replies of one transfer.
  if (c->headersTooLong()) return 0;
  TakeHeaderLine(c->reply_, std::string_view(data, size * n));
  return size * n;
}

size_t CurlConnection::WriteCallback(char* data, size_t size, size_t n, void* self) {
  auto* c = static_cast<CurlConnection*>(self);
  // The pause happens at most once per Perform, because the flag is cleared before pausing.
  if (c->pauseAtBody_ && !c->cancelled_) {
    // The library hands the same bytes over again once the transfer goes on.
    c->pauseAtBody_ = false;
    c->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // aborted_ marks a cut made by this side, so callers can tell it from a network error in the
  // returned code.
  if (c->cancelled_ || (c->onBody && !c->onBody(data, size * n))) {
    c->aborted_ = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return size * n;
}

int CurlConnection::DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  auto* c = static_cast<CurlConnection*>(self);
  // Without a traffic listener nothing is collected.
  if (!c->onTraffic) return 0;
  switch (type) {
    case CURLINFO_HEADER_OUT:
      // Received headers still pending are flushed first, so the log stays in wire order.
      c->FlushReceivedHeaders();
      c->onTraffic(true, std::string(data, size));
      break;
    case CURLINFO_HEADER_IN: {
      // Once the buffer would exceed kMaxHeaderBytes, further incoming header data is dropped from
      // the log.
      if (c->receivedHeaders_.size() + size > kMaxHeaderBytes) break;  // cut by the header limit
      c->receivedHeaders_.append(data, size);
      // A reply's header block ends with an empty line; an FTP reply line stands alone.
      std::string_view h = c->receivedHeaders_;
      // A block is flushed when it ends with a line feed and is either a lone CRLF, ends in a
      // blank line, or does not start with "HTTP/" (a single FTP reply line, for example).
      if (h.size() >= 2 && (h.substr(h.size() - 2) == "\r\n" || h.back() == '\n') &&
          (h == "\r\n" || h.ends_with("\r\n\r\n") || h.ends_with("\n\n") ||
           !StartsWithNoCase(h, "HTTP/")))
        c->FlushReceivedHeaders();
      break;
    }
    default:
      break;  // body bytes and curl's own notes never reach the log
  }
  return 0;
}

void CurlConnection::FlushReceivedHeaders() {
  if (receivedHeaders_.empty()) return;
  std::string text;
  text.swap(receivedHeaders_);
  if (onTraffic) onTraffic(false, text);
}

CURLcode CurlConnection::Perform(bool pauseAtBody) {
  // A still-paused earlier transfer is given up; with maxDrain 0 it is drained only when its
  // Content-Length is 0.
  if (paused_) Abandon(0);
  aborted_ = false;
  reply_ = HttpReply{};
  receivedHeaders_.clear();
  headerBytes_ = 0;
  errorBuffer_[0] = 0;
  // cancelled_ persists until ClearCancel, so every Perform fails at once after a Cancel.
  if (cancelled_) {
    aborted_ = true;
    return CURLE_ABORTED_BY_CALLBACK;
  }
  pauseAtBody_ = pauseAtBody;
  curl_multi_add_handle(multi_, easy_);
  return Drive();
}

// Resume on a transfer that is not paused returns CURLE_OK and does nothing.
CURLcode CurlConnection::Resume() {
  if (!paused_) return CURLE_OK;
  paused_ = false;
  // libcurl hands the held-back body bytes to WriteCallback again, and this time they go to
  // onBody.
  curl_easy_pause(easy_, CURLPAUSE_CONT);
  return Drive();
}

void CurlConnection::Abandon(int64_t maxDrain) {
  if (!paused_) return;
  const int64_t length = reply_.contentLength;
  // Example: Content-Length 10000 with maxDrain 65536 is read through a discarding onBody; an
  // unknown length (-1) is never drained.
  if (length >= 0 && length <= maxDrain) {
    // The caller's onBody is set aside and restored after draining, so the dropped bytes never
    // reach it.
    auto keep = std::move(onBody);
    onBody = [](const char*, size_t) { return true; };
    Resume();
    onBody = std::move(keep);
    return;
  }
  // Too long or unknown: the transfer is detached unfinished.
  paused_ = false;
  Finish();
}

void CurlConnection::Finish() {
  // Clears a pause request that was never triggered, for example when the reply had no body bytes.
  pauseAtBody_ = false;
  // Detaching lets the next Perform attach the same easy handle again.
  curl_multi_remove_handle(multi_, easy_);
  FlushReceivedHeaders();
}

// Runs until the transfer finishes, pauses or is cut; a finished transfer is handled before a
// pause, and a pause before a stop request.
CURLcode CurlConnection::Drive() {
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi_, &running);
    // A failure of the multi interface itself is reported as a receive error.
    if (mc != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    int queued = 0;
    // Queued messages are read until none are left; only CURLMSG_DONE ends the loop.
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    // Returning here skips Finish, so the handle stays attached.
    if (paused_) {
      // The headers are in; the transfer stays in the multi handle until Resume or Abandon.
      FlushReceivedHeaders();
      return CURLE_OK;
    }
    if (cancelled_ || (shouldStop && shouldStop())) {
      aborted_ = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Waits for socket activity for at most 100 ms; Cancel's curl_multi_wakeup ends the wait
    // early.
    curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
  }
  paused_ = false;
  Finish();
  return result;
}

void CurlConnection::Cancel() {
  cancelled_ = true;
  // The flag is set before the wakeup, so the woken Drive loop sees it.
  curl_multi_wakeup(multi_);
}

}  // namespace halvoreen
