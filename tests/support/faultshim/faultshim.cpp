// A library that tests preload (LD_PRELOAD) into halvoreen-get to make the machine fail on cue:
// a file system without fallocate, slow or failing writes into partial files, a kill right
// before or after a finished file is renamed, and a trace of the syncs and renames made.
// Every behaviour is off unless its environment variable is set:
//   HALVOREEN_FAULT_NO_FALLOCATE=1        fallocate fails with EOPNOTSUPP
//   HALVOREEN_FAULT_WRITE_DELAY_MS=N      each write into a *.qvd file waits N ms first
//   HALVOREEN_FAULT_WRITE_ERROR=E@N       writes into *.qvd files fail with errno E once N bytes
//                                         have been written into them
//   HALVOREEN_FAULT_KILL_AT_RENAME=before|after   SIGKILL around the rename of a *.qvd file
//   HALVOREEN_FAULT_TRACE=FILE            appends "sync PATH", "write PATH" and "rename FROM TO"
//   HALVOREEN_FAULT_READ_GATE=FILE        each read() of a *.qvd file waits until FILE exists
//                                         (a checksum verification held where a test wants it)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

struct Faults {
  bool noFallocate = false;
  int writeDelayMs = 0;
  int writeErrno = 0;
  long long writeErrorAfter = -1;
  std::string killAtRename;
  std::string trace;
  std::string readGate;

  Faults() {
    auto env = [](const char* name) -> std::string {
      const char* v = std::getenv(name);
      return v ? v : "";
    };
    noFallocate = env("HALVOREEN_FAULT_NO_FALLOCATE") == "1";
    writeDelayMs = std::atoi(env("HALVOREEN_FAULT_WRITE_DELAY_MS").c_str());
    const std::string error = env("HALVOREEN_FAULT_WRITE_ERROR");
    if (const size_t at = error.find('@'); at != std::string::npos) {
      writeErrno = std::atoi(error.substr(0, at).c_str());
      writeErrorAfter = std::atoll(error.substr(at + 1).c_str());
    }
    killAtRename = env("HALVOREEN_FAULT_KILL_AT_RENAME");
    trace = env("HALVOREEN_FAULT_TRACE");
    readGate = env("HALVOREEN_FAULT_READ_GATE");
  }
};

const Faults& TheFaults() {
  static const Faults faults;
  return faults;
}

std::atomic<long long> gPartialBytes{0};

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::string PathOf(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool IsPartial(std::string_view path) { return path.ends_with(".qvd"); }

void Trace(const std::string& line) {
  const std::string& file = TheFaults().trace;
  if (file.empty()) return;
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
  close(fd);
}

// Before a write of n bytes into fd: false (errno set) when the write must fail.
bool BeforeWrite(int fd, size_t n) {
  const Faults& f = TheFaults();
  if (f.writeDelayMs <= 0 && f.writeErrorAfter < 0 && f.trace.empty()) return true;
  const std::string path = PathOf(fd);
  if (!IsPartial(path)) return true;
  Trace("write " + path);
  if (f.writeDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.writeDelayMs));
  if (f.writeErrorAfter >= 0 &&
      gPartialBytes.fetch_add(static_cast<long long>(n)) >= f.writeErrorAfter) {
    errno = f.writeErrno;
    return false;
  }
  return true;
}

int Fallocate(const char* name, int fd, int mode, off_t offset, off_t len) {
  if (TheFaults().noFallocate) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Real<int (*)(int, int, off_t, off_t)>(name)(fd, mode, offset, len);
}

ssize_t Pwrite(const char* name, int fd, const void* buf, size_t n, off_t offset) {
  if (!BeforeWrite(fd, n)) return -1;
  return Real<ssize_t (*)(int, const void*, size_t, off_t)>(name)(fd, buf, n, offset);
}

}  // namespace

extern "C" {

int fallocate(int fd, int mode, off_t offset, off_t len) {
  return Fallocate("fallocate", fd, mode, offset, len);
}
int fallocate64(int fd, int mode, off_t offset, off_t len) {
  return Fallocate("fallocate64", fd, mode, offset, len);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  return Pwrite("pwrite", fd, buf, n, offset);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  return Pwrite("pwrite64", fd, buf, n, offset);
}

ssize_t read(int fd, void* buf, size_t n) {
  const std::string& gate = TheFaults().readGate;
  if (!gate.empty() && IsPartial(PathOf(fd))) {
    while (access(gate.c_str(), F_OK) != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

int fdatasync(int fd) {
  Trace("sync " + PathOf(fd));
  return Real<int (*)(int)>("fdatasync")(fd);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
  const bool partial = IsPartial(oldpath);
  if (partial && TheFaults().killAtRename == "before") raise(SIGKILL);
  const int rc = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
      olddirfd, oldpath, newdirfd, newpath, flags);
  if (rc == 0) Trace(std::string("rename ") + oldpath + " " + newpath);
  if (rc == 0 && partial && TheFaults().killAtRename == "after") raise(SIGKILL);
  return rc;
}

int rename(const char* oldpath, const char* newpath) {
  const int rc = Real<int (*)(const char*, const char*)>("rename")(oldpath, newpath);
  if (rc == 0) Trace(std::string("rename ") + oldpath + " " + newpath);
  return rc;
}

}  // extern "C"
