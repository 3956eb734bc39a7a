/*
 * Downloads a proxy list with libcurl into a private temporary file. PrivateTempFile owns the
 * descriptor and path and unlinks the file in its destructor, so a result that does not carry the
 * file leaves nothing on disk. Both callbacks share one Transfer record: WriteBody enforces the
 * size limit and writes each chunk, and Progress aborts on the cancel flag.
 */
#include "control/proxylistfetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/writeall.h"

namespace halvoreen {

PrivateTempFile::PrivateTempFile(const std::string& folder) {
  std::string name = folder + "/halvoreen-proxy-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemp makes the file with mode 0600 and a name nobody else holds.
  fd_ = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd_ >= 0) path_ = buffer.data();
}

PrivateTempFile::~PrivateTempFile() {
  Close();
  if (!path_.empty()) ::unlink(path_.c_str());
}

void PrivateTempFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

struct Transfer {
  int fd = -1;
  int64_t written = 0;
  int64_t maxBytes = 0;
  bool tooLarge = false;
  bool fileError = false;
  const std::atomic<bool>* cancel = nullptr;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t total = size * count;
  // Returning less than the chunk size makes libcurl abort with a write error. Example: with the
  // 16,777,216-byte limit and 16,777,000 bytes written, a 500-byte chunk gives 16,777,500 and is
  // refused.
  if (t->written + static_cast<int64_t>(total) > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  if (!WriteAll(t->fd, std::string_view(data, total))) {
    t->fileError = true;
    return 0;
  }
  t->written += static_cast<int64_t>(total);
  return total;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* t = static_cast<Transfer*>(user);
  // A nonzero return makes libcurl stop the transfer as aborted by the callback.
  return t->cancel->load() ? 1 : 0;
}

}  // namespace

ProxyListFetch FetchProxyList(const std::string& url, const std::string& tempFolder,
                              const std::atomic<bool>& cancel,
                              const ProxyListFetchOptions& options) {
  ProxyListFetch result;
  auto file = std::make_unique<PrivateTempFile>(tempFolder);
  if (file->fd() < 0) {
    result.error = "cannot create a temporary file in " + tempFolder + ": " + std::strerror(errno);
    return result;
  }
  CURL* easy = curl_easy_init();
  if (!easy) {
    result.error = "cannot start a transfer";
    return result;
  }
  Transfer t;
  t.fd = file->fd();
  t.maxBytes = options.maxBytes;
  t.cancel = &cancel;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Never through a proxy, whatever the environment names.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeout.count()));
  // With LOW_SPEED_TIME: less than one byte per second for stallTimeout seconds fails the
  // transfer.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  // The transfer-info callback runs only while NOPROGRESS is off.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  if (const char* ca = std::getenv("CURL_CA_BUNDLE"); ca && *ca)
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
  const CURLcode code = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);

  // The flags are tested before the curl code because a refused chunk also surfaces as a curl
  // write error, which would hide the real cause.
  if (t.tooLarge) {
    result.error = "the list is larger than " + std::to_string(options.maxBytes) + " bytes";
  } else if (t.fileError) {
    result.error = "cannot write the temporary file";
  } else if (code != CURLE_OK) {
    result.error = *errorBuffer ? errorBuffer : curl_easy_strerror(code);
  } else if (status < 200 || status > 299) {
    result.error = "the server answered " + std::to_string(status);
  } else if (t.written == 0) {
    result.outcome = ProxyListFetch::Outcome::kEmpty;
  } else {
    file->Close();
    result.outcome = ProxyListFetch::Outcome::kFetched;
    result.size = t.written;
    result.file = std::move(file);
  }
  return result;
}

}  // namespace halvoreen
