// "OK" of a 10,000-row sequence batch on a job list of 10,000 stored jobs, through the engine's
// commit path (address check against the stored addresses, key, row, record), in the slices the
// dialog uses; then the job file is flushed and loaded again with all 20,000 jobs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "control/batchadd.h"
#include "control/batchsequence.h"
#include "store/jobstore.h"
#include "store/settings.h"
#include "views/batchlist.h"
#include "views/jobrows.h"
#include "views/logstore.h"

namespace halvoreen {
namespace {

constexpr int kStored = 10000;
constexpr int kBatch = 10000;

BatchJobSettings Defaults() {
  std::array<std::string, 20> proxies;
  proxies.fill(std::string(kDirectConnection));
  return BatchSettingsFrom(Settings{}, "/home/user/Downloads/", "", proxies);
}

// The stored jobs: complete records of an earlier batch, as the job file holds them.
void FillStore(JobStore& store, JobRows& rows) {
  BatchList earlier(false);
  earlier.AppendAddresses(SequenceAddresses("http://files.example.org/archive/part",
                                            DigitSequence(0, kStored - 1, 5), ".rar"));
  BatchCommit commit(store, rows, Defaults(), earlier.Entries(), "450000000000000");
  while (!commit.Step(1000)) {
  }
}

void BM_BatchOk(benchmark::State& state) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("halvoreen-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string jobFile = dir + "/Halvoreen.job";
  for (auto _ : state) {
    state.PauseTiming();
    std::atomic<bool> stopAll{false};
    JobStore store(stopAll);
    LogStore logs;
    JobRows rows(logs);
    FillStore(store, rows);
    state.ResumeTiming();

    // What "OK" does: the rows of the dialog, then the commit in slices.
    BatchList batch(false);
    batch.AppendAddresses(SequenceAddresses("http://files.example.org/images/img",
                                            DigitSequence(0, kBatch - 1, 5), ".jpg"));
    BatchCommit commit(store, rows, Defaults(), batch.Entries(), MakeJobKeyNow());
    while (!commit.Step(256)) {
    }

    state.PauseTiming();
    if (commit.added().size() != static_cast<size_t>(kBatch))
      throw std::runtime_error("not every row was added");
    if (!store.Flush(jobFile)) throw std::runtime_error("flush failed");
    JobStore loaded(stopAll);
    loaded.Load(jobFile);
    LogStore loadedLogs;
    JobRows loadedRows(loadedLogs);
    loadedRows.LoadJobList(loaded);
    state.counters["jobs_after_load"] = static_cast<double>(loadedRows.RowCount());
    if (loadedRows.RowCount() != kStored + kBatch)
      throw std::runtime_error("the job file lost jobs");
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_BatchOk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace halvoreen

BENCHMARK_MAIN();
