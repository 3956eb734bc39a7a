#pragma once
// One libcurl easy handle driven through its own multi handle, so that a transfer can be cut at
// once from another thread (Cancel) and a stop flag is looked at every 100 ms while it blocks.
// Reports the reply's headers, the body bytes and the protocol dialogue to its owner.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "workers/slots.h"

namespace halvoreen {

// The headers of the last reply of a transfer.
struct HttpReply {
  long status = 0;
  std::string statusLine;
  std::string location;
  std::string contentType;
  std::string contentRange;    // the header's value, empty when absent
  int64_t contentLength = -1;  // -1 when absent
  std::string lastModified;
  std::string etag;        // the ETag header's value as sent, "W/" of a weak one included
  std::string retryAfter;  // the Retry-After header's value, empty when absent
  // The checksum headers of the whole file (several lines of one name joined by commas).
  std::string reprDigest;
  std::string digest;
  bool HasLocation() const { return !location.empty(); }
  // Content-Range "bytes a-b/total": a, and total (0 when missing or not a number).
  int64_t RangeStart() const;
  int64_t RangeTotal() const;
};

// Takes one header line of a reply (CR LF removed or not) into reply: a status line starts a
// new reply, the headers the workers use are kept.
void TakeHeaderLine(HttpReply& reply, std::string_view line);
// The reply is the part of a file of size bytes that a request from start asked for: for
// start 0 a 200 of that length, else (and also for 0) a 206 whose Content-Range starts at
// start and names the total size.
bool ReplyFitsRequest(const HttpReply& reply, int64_t start, int64_t size);

// What the connections of one job share: the DNS cache and TLS sessions, so that a connection
// opened later resumes the session of an earlier one instead of a full handshake. Any thread.
class CurlShare {
 public:
  CurlShare();
  ~CurlShare();
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;
  CURLSH* handle() { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);
  CURLSH* share_ = nullptr;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
};

// A connection worker's handle: its connection is kept alive across its requests (the library
// reuses it while the server keeps it open).
class CurlConnection : public TransferCanceller {
 public:
  explicit CurlConnection(std::shared_ptr<CurlShare> share = nullptr);
  ~CurlConnection() override;
  CurlConnection(const CurlConnection&) = delete;
  CurlConnection& operator=(const CurlConnection&) = delete;

  CURL* easy() { return easy_; }
  // Back to a fresh handle: no proxy, no settings (the connection reset at a worker's end).
  void Reset();

  // Body bytes; return false to cut the transfer (reported as aborted, not as an error).
  std::function<bool(const char* data, size_t size)> onBody;
  // Protocol dialogue: sent is true for text sent to the peer. Whole header blocks.
  std::function<void(bool sent, const std::string& text)> onTraffic;
  // Looked at every 100 ms while a transfer blocks; true cuts the transfer.
  std::function<bool()> shouldStop;

  // Runs the transfer configured on easy(). Returns the curl result; aborted() tells whether
  // the transfer was cut by onBody, shouldStop or Cancel. With pauseAtBody the transfer stops
  // before the first body byte is handed over (pausedAtBody(): CURLE_OK is returned then), so
  // that the reply's headers can be judged before the body is taken (Resume) or left (Abandon).
  CURLcode Perform(bool pauseAtBody = false);
  bool pausedAtBody() const { return paused_; }
  // Goes on with a transfer paused at its body, to its end.
  CURLcode Resume();
  // Gives up a transfer paused at its body: a body of at most maxDrain bytes that is known to
  // end is read and dropped, which keeps the connection; a longer one closes it.
  void Abandon(int64_t maxDrain = 64 * 1024);
  bool aborted() const { return aborted_; }
  // The header lines of the transfer passed kMaxHeaderBytes; the transfer was cut there.
  bool headersTooLong() const { return headerBytes_ > kMaxHeaderBytes; }
  static constexpr int kMaxHeaderBytes = 64 * 1024;
  const HttpReply& reply() const { return reply_; }
  std::string errorText() const { return errorBuffer_; }

  // Any thread: cut the running transfer at once.
  void Cancel() override;
  void ClearCancel() { cancelled_ = false; }

 private:
  static size_t HeaderCallback(char* data, size_t size, size_t n, void* self);
  static size_t WriteCallback(char* data, size_t size, size_t n, void* self);
  static int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self);
  void InstallCallbacks();
  void FlushReceivedHeaders();
  CURLcode Drive();
  void Finish();

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  std::shared_ptr<CurlShare> share_;
  std::atomic<bool> cancelled_{false};
  bool aborted_ = false;
  bool pauseAtBody_ = false;
  bool paused_ = false;
  HttpReply reply_;
  std::string receivedHeaders_;
  size_t headerBytes_ = 0;
  char errorBuffer_[CURL_ERROR_SIZE] = {0};
};

// Once per process, before any thread uses libcurl.
void GlobalCurlInit();

}  // namespace halvoreen
