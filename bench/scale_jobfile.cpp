// Makes a large job file from one real job record: COUNT copies of the first job of SEED, each
// under its own key (the seed's key plus its number, as a batch gets them) and with its own
// numbered file name, so that addresses and targets differ as in a batch of numbered files.
//   scale_jobfile SEED_JOB_FILE OUT_JOB_FILE COUNT
// With --load it loads a job file into a job store instead and tells how long that took and how
// much memory the store holds.
//   scale_jobfile --load JOB_FILE
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "store/atomicfile.h"
#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"

using namespace halvoreen;

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

int LoadOnly(const char* path) {
  std::atomic<bool> stop{false};
  const long before = ResidentKb();
  JobStore store(stop);
  const auto start = std::chrono::steady_clock::now();
  const bool ok = store.Load(path);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long after = ResidentKb();
  // Status, milliseconds, resident MB added, jobs, MB the store counts as its own.
  std::printf("%s %.0f %.1f %zu %.1f\n", ok ? "ok" : "failed", ms,
              static_cast<double>(after - before) / 1024.0, store.ListJobs().size(),
              static_cast<double>(store.MemoryUse()) / 1048576.0);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load") return LoadOnly(argv[2]);
  if (argc != 4) {
    std::fprintf(stderr, "usage: scale_jobfile SEED_JOB_FILE OUT_JOB_FILE COUNT\n");
    return 2;
  }
  const long count = std::atol(argv[3]);
  std::atomic<bool> stop{false};
  JobStore seed(stop);
  if (!seed.Load(argv[1]) || seed.ListJobs().empty()) {
    std::fprintf(stderr, "scale_jobfile: no job in %s\n", argv[1]);
    return 1;
  }
  const std::string seedKey = seed.ListJobs().front();
  // The record's keys in their stored order.
  const auto text = ReadWholeFile(argv[1]);
  const std::vector<std::string> keys = IniDocument::Parse(*text).Keys(seedKey);
  std::vector<std::pair<std::string, std::string>> values;
  for (const std::string& key : keys) values.emplace_back(key, seed.ReadJobValue(seedKey, key, ""));
  const std::string name = JobRecordView(seed, seedKey).Text(jobkey::kLocalFileName);
  const size_t dot = name.rfind('.');
  JobStore out(stop);
  for (long i = 0; i < count; ++i) {
    const std::string key = BatchJobKey(seedKey, i);
    char number[16];
    std::snprintf(number, sizeof number, "-%05ld", i);
    const std::string numbered =
        dot == std::string::npos ? name + number : name.substr(0, dot) + number + name.substr(dot);
    out.AddJob(key);
    for (const auto& [k, v] : values) out.WriteJobValue(key, k, Replaced(v, name, numbered));
  }
  if (!out.Flush(argv[2])) {
    std::fprintf(stderr, "scale_jobfile: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
