#pragma once
// What a connection's worker is created with: the job's values for connection k as read at
// creation, and the proxy entry it uses.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workers/proxy.h"
#include "workers/ratelimiter.h"

namespace halvoreen {

// The receive buffer's range, as the dialogs offer it.
inline constexpr int kMinReceiveBuffer = 1024;
inline constexpr int kMaxReceiveBuffer = 32768;

struct WorkerParams {
  int p = 0;  // connection index 10 * job slot + k
  std::string jobKey;
  std::string address;  // URL<k> (or ReUrl<k>)
  std::string jobUrl;   // the job's URL (default Referer)
  std::string server;
  int port = 80;
  std::string user;
  std::string password;
  std::string serverPath;  // serverpath<k> + serverfilename<k>
  std::string localFile;
  ProxyEntry proxy;
  int timeout = 60;  // seconds
  int delay = 1;     // seconds between retries
  // Seconds without a byte of the job after which failures that may heal end the connection;
  // 0: the ten-failure rule for every failure.
  int retryFor = 600;
  int buffer = 8192;  // receive buffer, bytes
  std::string referer;
  std::string userAgent;
  std::vector<std::string> headers;  // the job's own header lines
  std::vector<std::string> cookies;  // the job's cookies, Netscape cookie-file lines
  // The job's limit, shared by its connections, and the program's, shared by every connection;
  // null or at rate 0 they hold nothing back.
  std::shared_ptr<RateLimiter> jobLimit;
  std::shared_ptr<RateLimiter> programLimit;
};

// The first value of w that may not be sent because it holds a line break (CR, LF or NUL; in an
// ftp:// connection's address parts also percent-encoded): "address", "server", "user name",
// "password", "path", "referer", "user agent", "header" or "cookie". Empty when every value may be
// sent. A job record written by hand or by an older version can hold such values; the dialogs and
// halvoreen-get refuse them. (The job's own URL, sent only as the Referer when the job names
// none, is left to the HTTP worker's request builder, which refuses every header value that
// holds one.)
std::string_view ValueHoldingLineBreak(const WorkerParams& w);

}  // namespace halvoreen
