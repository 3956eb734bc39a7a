#pragma once
// What a connection's worker is created with: the job's values for connection k as read at
// creation, and the proxy entry it uses.

#include <cstdint>
#include <string>

#include "workers/proxy.h"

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
  int timeout = 60;   // seconds
  int delay = 1;      // seconds between retries
  int buffer = 8192;  // receive buffer, bytes
  std::string referer;
  std::string userAgent;
};

}  // namespace halvoreen
