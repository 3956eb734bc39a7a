#pragma once
// halvoreen-get run as a user runs it, in a private data folder: to its end, or started and
// left running; as root or as the unprivileged account; with the fault library preloaded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "tests/support/require_root.h"

namespace halvoreen::test {

inline const std::string kGet = std::string(HALVOREEN_BINARY_DIR) + "/halvoreen-get";
inline const std::string kFaultShim = HALVOREEN_FAULTSHIM;
// The largest file halvoreen-get may write in a test (RLIMIT_FSIZE).
inline constexpr int64_t kMaxFileBytes = int64_t{512} << 20;

// Checks the job file's first job against the disk: every byte its blocks count as written is
// in the partial file (or, once renamed, the final file) as in source. Empty when all agree,
// else what differs.
inline std::string RecordedBytesDiffer(const std::string& jobFile, const std::string& localFile,
                                       const std::string& source) {
  std::atomic<bool> stop{false};
  JobStore store(stop);
  if (!store.Load(jobFile)) return "job file unreadable";
  if (store.ListJobs().empty()) return {};
  const JobRecordView rec(store, store.ListJobs()[0]);
  int fd = open((localFile + ".qvd").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fd = open(localFile.c_str(), O_RDONLY | O_CLOEXEC);
  std::string problem;
  std::string bytes;
  for (int k = 0; k < kBlocksPerJob && problem.empty(); ++k) {
    const auto b = rec.Block(k);
    if (!b || b->done == 0) continue;
    const auto begin = static_cast<size_t>(b->begin), done = static_cast<size_t>(b->done);
    bytes.assign(done, '\0');
    const bool read = fd >= 0 && pread(fd, bytes.data(), done, static_cast<off_t>(begin)) ==
                                     static_cast<ssize_t>(done);
    if (!read || begin + done > source.size())
      problem = "block " + std::to_string(k) + " counts bytes beyond the file";
    else if (source.compare(begin, done, bytes) != 0)
      problem = "block " + std::to_string(k) + " counts bytes that differ from the source";
  }
  if (fd >= 0) close(fd);
  return problem;
}

class GetTest : public ::testing::Test {
 protected:
  // The program's command line: halvoreen-get with args, as the unprivileged account when asked.
  // Every file it writes is capped (kMaxFileBytes): a fault in the allocation or in a test can
  // never fill the machine's disk, only fail with "file too big".
  std::vector<std::string> Command(std::vector<std::string> args) const {
    args.insert(args.begin(), kGet);
    if (asNobody_) {
      const Account nobody = UnprivilegedAccount();
      args.insert(args.begin(), {"setpriv", "--reuid=" + std::to_string(nobody.uid),
                                 "--regid=" + std::to_string(nobody.gid), "--clear-groups"});
    }
    args.insert(args.begin(), {"prlimit", "--fsize=" + std::to_string(kMaxFileBytes), "--"});
    return args;
  }
  EnvList Env(EnvList extra = {}) const {
    extra.emplace_back("HALVOREEN_HOME", home_);
    return extra;
  }
  // Starts halvoreen-get and leaves it running; its output goes to the sandbox's log file name.
  std::unique_ptr<Process> Start(std::vector<std::string> args, const std::string& log,
                                 EnvList env = {}) const {
    const std::string path = sandbox_.path(log);
    std::filesystem::remove(path);
    return std::make_unique<Process>(Command(std::move(args)), path, Env(std::move(env)));
  }
  // Runs halvoreen-get to its end; returns the exit code, output in out.
  int Get(std::vector<std::string> args, std::string* out = nullptr, EnvList env = {}) {
    auto p = Start(std::move(args), "get.log", std::move(env));
    auto rc = p->WaitExit(std::chrono::seconds(120));
    if (out) *out = p->log();
    return rc.value_or(-1);
  }
  std::string Dir() { return sandbox_.path("dl"); }
  std::string JobFile() const { return home_ + "/Halvoreen.job"; }
  // The bytes the job file counts as fetched for its first job (0 while there is none): a kill
  // after this much leaves it to resume from.
  int64_t RecordedProgress() const {
    std::atomic<bool> stop{false};
    JobStore store(stop);
    if (!store.Load(JobFile()) || store.ListJobs().empty()) return 0;
    return JobRecordView(store, store.ListJobs()[0]).CurrSize();
  }

  Sandbox sandbox_;
  std::string home_ = sandbox_.dir();  // the data folder
  bool asNobody_ = false;
};

}  // namespace halvoreen::test
