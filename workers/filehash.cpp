/*
 * Computes file and memory digests with libcrypto's EVP interface. Md maps a ChecksumAlgo to its
 * EVP digest, NewContext opens a context for it, and Finish turns the final digest into lower-case
 * hex. HashFile reads the file in 1 MiB chunks until end of file, checking stop before each read
 * and reporting progress in steps of about one percent; HashBytes hashes a buffer in one update.
 */
#include "workers/filehash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace halvoreen {
namespace {

const EVP_MD* Md(ChecksumAlgo algo) {
  switch (algo) {
    case ChecksumAlgo::kMd5:
      return EVP_md5();
    case ChecksumAlgo::kSha1:
      return EVP_sha1();
    case ChecksumAlgo::kSha256:
      return EVP_sha256();
    case ChecksumAlgo::kSha512:
      return EVP_sha512();
  }
  // An out-of-range enum value gets nullptr, which makes EVP_DigestInit_ex fail in NewContext.
  return nullptr;
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

MdCtx NewContext(ChecksumAlgo algo) {
  MdCtx ctx(EVP_MD_CTX_new());
  // On a failed init the context is released, so callers see a null context.
  if (ctx && EVP_DigestInit_ex(ctx.get(), Md(algo), nullptr) != 1) ctx.reset();
  return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // An empty string signals failure to both callers.
  if (EVP_DigestFinal_ex(ctx, digest, &n) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(n * 2);
  for (unsigned int i = 0; i < n; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// Closes the descriptor on every return path of HashFile.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

FileHash HashFile(const std::string& path, ChecksumAlgo algo, const std::function<bool()>& stop,
                  const std::function<void(int64_t, int64_t)>& progress) {
  FileHash out;
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  const Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (file.fd < 0) {
    out.error = errno;
    return out;
  }
  struct stat st {};
  if (fstat(file.fd, &st) != 0) {
    out.error = errno;
    return out;
  }
  // Read once, front to back: the kernel reads ahead, and the pages need not stay.
  posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  MdCtx ctx = NewContext(algo);
  // A context failure returns kFailed with error 0.
  if (!ctx) return out;
  const int64_t total = st.st_size;
  // Example: a 250-byte file gives step 2; a file under 200 bytes gives step 1, a report after
  // every read that adds data.
  const int64_t step = std::max<int64_t>(total / 100, 1);
  int64_t done = 0, told = 0;
  // Large enough that the digest, not the system calls, sets the pace.
  std::vector<unsigned char> buffer(1 << 20);
  if (progress) progress(0, total);
  for (;;) {
    if (stop && stop()) {
      out.outcome = FileHash::kStopped;
      return out;
    }
    const ssize_t n = read(file.fd, buffer.data(), buffer.size());
    if (n < 0) {
      // An interrupted read is retried and does not end the hash.
      if (errno == EINTR) continue;
      out.error = errno;
      return out;
    }
    // Reading stops at end of file, not at the size from fstat, so bytes appended meanwhile are
    // hashed as well.
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) != 1) return out;
    done += n;
    // No final progress call follows the loop, so the last value reported can be below total.
    if (progress && done - told >= step) {
      told = done;
      progress(done, total);
    }
  }
  out.hex = Finish(ctx.get());
  if (out.hex.empty()) return out;
  out.outcome = FileHash::kDone;
  return out;
}

std::string HashBytes(std::string_view bytes, ChecksumAlgo algo) {
  MdCtx ctx = NewContext(algo);
  if (!ctx || EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) return {};
  return Finish(ctx.get());
}

}  // namespace halvoreen
