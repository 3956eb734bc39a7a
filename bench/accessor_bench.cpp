// Throughput of the job-record accessor on a store the size of a long job list: the block keys
// are what the workers' progress events read and write on every received buffer.

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "store/jobrecord.h"
#include "store/jobstore.h"

namespace halvoreen {
namespace {

// 200 jobs with 10 blocks each give 30 block keys per job, 6,000 block values in all.
constexpr int kJobs = 200;
constexpr int kBlocks = 10;

// The store's stop flag; the benchmarks never set it.
std::atomic<bool> gStopAll{false};

// Built once by Shared and used by every benchmark and thread, so one benchmark's writes are seen
// by the next.
struct Fixture {
  JobStore store{gStopAll};
  std::vector<std::string> jobs;
  // Block keys in the order a worker touches them.
  std::vector<std::string> blockKeys;

  Fixture() {
    for (int k = 0; k < kBlocks; ++k) {
      // Three keys per block in CurrSize, BeginPos, EndPos order, so index k*3 is block k's
      // CurrSize key.
      blockKeys.push_back(ConnKey(jobkey::kCurrSize, k));
      blockKeys.push_back(ConnKey(jobkey::kBeginPos, k));
      blockKeys.push_back(ConnKey(jobkey::kEndPos, k));
    }
    // Each job's key is made from this base and its index j.
    const std::string base = "452925000000000";
    for (int j = 0; j < kJobs; ++j) {
      std::string job = BatchJobKey(base, j);
      jobs.push_back(job);
      store.AddJob(job);
      // About 80 keys per record, as a job that has run holds.
      store.WriteJobValue(job, jobkey::kUrl,
                          "http://example.org/files/archive-" + std::to_string(j) + ".zip");
      store.WriteJobValue(job, jobkey::kLocalFile,
                          "/home/user/Downloads/archive-" + std::to_string(j) + ".zip");
      store.WriteJobValue(job, jobkey::kSize, "734003200");
      store.WriteJobValue(job, jobkey::kCurrSize, "0");
      for (const std::string_view k :
           {jobkey::kSplit, jobkey::kPriority, jobkey::kAtOnce, jobkey::kTimeout, jobkey::kDelay,
            jobkey::kBuffer, jobkey::kPhase})
        store.WriteJobValue(job, k, "1");
      for (int k = 0; k < kBlocks; ++k) {
        const std::string n = std::to_string(k);
        for (const std::string_view stem :
             {jobkey::kUrl, jobkey::kServer, jobkey::kPort, jobkey::kUser, jobkey::kPassword,
              jobkey::kServerPath, jobkey::kServerFileName})
          store.WriteJobValue(job, ConnKey(stem, k), "value-" + n);
      }
      // All block values start as numbers, which the stoll in BM_ProgressStep needs.
      for (const auto& key : blockKeys) store.WriteJobValue(job, key, "73400320");
    }
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_ReadBlockKey(benchmark::State& state) {
  Fixture& f = Shared();
  // Threads start at different jobs: with 4 threads, at indexes 0, 37, 74 and 111.
  size_t j = static_cast<size_t>(state.thread_index()) * 37 % f.jobs.size();
  size_t k = 0;
  for (auto _ : state) {
    std::string v = f.store.ReadJobValue(f.jobs[j], f.blockKeys[k], "0");
    benchmark::DoNotOptimize(v);
    // k walks the 30 block keys of a job, then j moves to the next job, wrapping after 200.
    if (++k == f.blockKeys.size()) {
      k = 0;
      if (++j == f.jobs.size()) j = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WriteBlockKey(benchmark::State& state) {
  Fixture& f = Shared();
  size_t j = static_cast<size_t>(state.thread_index()) * 37 % f.jobs.size();
  size_t k = 0;
  int64_t pos = 73400320;
  for (auto _ : state) {
    f.store.WriteJobValue(f.jobs[j], f.blockKeys[k], std::to_string(pos));
    // Each write stores a new, growing position, as a worker advancing by 8192-byte buffers would.
    pos += 8192;
    if (++k == f.blockKeys.size()) {
      k = 0;
      if (++j == f.jobs.size()) j = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// What one received buffer costs a worker: read the block's position, write it back advanced.
void BM_ProgressStep(benchmark::State& state) {
  Fixture& f = Shared();
  const size_t j = static_cast<size_t>(state.thread_index()) * 37 % f.jobs.size();
  // (thread_index % 10) * 3 picks the CurrSize key of block thread_index; thread 2 gets index 6.
  const std::string& key = f.blockKeys[static_cast<size_t>(state.thread_index()) % kBlocks * 3];
  for (auto _ : state) {
    std::string v = f.store.ReadJobValue(f.jobs[j], key, "0");
    // Each of the 4 threads has its own job and block, so the value read is the one that thread
    // last wrote.
    f.store.WriteJobValue(f.jobs[j], key, std::to_string(std::stoll(v) + 8192));
  }
  state.SetItemsProcessed(state.iterations());
}

// UseRealTime reports wall time, so the 4-thread runs show contention on the one shared store.
BENCHMARK(BM_ReadBlockKey)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_WriteBlockKey)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_ProgressStep)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
}  // namespace halvoreen

BENCHMARK_MAIN();
