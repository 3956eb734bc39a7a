#pragma once
// The web source of proxy import: one plain GET of the proxy list's address, without any proxy,
// into a private temporary file that is removed when the result goes. Runs on the caller's
// thread (the desktop runs it on a thread of its own); a flag set by another thread stops it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace halvoreen {

// A file only its owner can read, made with a unique name in a folder, removed with the object.
class PrivateTempFile {
 public:
  // Empty path() when the file could not be made.
  explicit PrivateTempFile(const std::string& folder);
  ~PrivateTempFile();
  PrivateTempFile(const PrivateTempFile&) = delete;
  PrivateTempFile& operator=(const PrivateTempFile&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // Closes the descriptor; the file stays until the object goes.
  void Close();

 private:
  std::string path_;
  int fd_ = -1;
};

struct ProxyListFetchOptions {
  std::chrono::seconds connectTimeout{30};
  // A transfer that moves no byte for this long has failed.
  std::chrono::seconds stallTimeout{60};
  // A proxy list is small: a larger body is not one and must not fill the disk.
  int64_t maxBytes = 16 * 1024 * 1024;
};

struct ProxyListFetch {
  enum class Outcome { kFailed, kEmpty, kFetched };
  Outcome outcome = Outcome::kFailed;
  std::string error;                      // why it failed (not shown to the user)
  std::unique_ptr<PrivateTempFile> file;  // the body, for kFetched only
  int64_t size = 0;
};

// GET url (http or https, redirects followed) with "Accept: text/html, */*" and no proxy, the
// body into a private file in tempFolder. A reply that is not 2xx, a cut transfer, a stall,
// a body over the limit, a file error or cancel fails; an empty body is kEmpty and leaves no
// file behind.
ProxyListFetch FetchProxyList(const std::string& url, const std::string& tempFolder,
                              const std::atomic<bool>& cancel,
                              const ProxyListFetchOptions& options = {});

}  // namespace halvoreen
