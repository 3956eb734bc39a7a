// How late the desktop's event loop serves a 10 ms timer while the program downloads a big file
// with ten connections from a local nginx, and how the download's wall time compares with
// halvoreen-get on the same file.
//   desktop_latency [MiB (default 1024)] [connections (default 10)]
// BENCH_AUTOSAVE=KB in the environment sets the flush volume (AutoSaveJob) of the desktop run.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "app/frmmain.h"
#include "bench/desktopbench.h"
#include "bench/percentile.h"
#include "control/engine.h"
#include "control/newjob.h"
#include "store/jobrecord.h"
#include "tests/support/nginx_peer.h"
#include "tests/support/process.h"
#include "views/qt/joblistview.h"

using namespace halvoreen;
using namespace halvoreen::test;

namespace {

// Fills the file from a generator with a fixed seed, one slice of 2^17 eight-byte words (1 MiB) at
// a time, so every run writes the same bytes.
void WriteRandomFile(const std::string& path, int64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 rng(42);
  std::vector<uint64_t> buffer(1 << 17);
  for (int64_t done = 0; done < bytes;) {
    for (auto& v : buffer) v = rng();
    // n is the smaller of the bytes still owed and 1,048,576, so the last slice is cut short and
    // the file ends at exactly `bytes`.
    const int64_t n = std::min<int64_t>(bytes - done, buffer.size() * sizeof(uint64_t));
    out.write(reinterpret_cast<const char*>(buffer.data()), n);
    done += n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // There is no check on the arguments: atoll and atoi give 0 for text that is not a number.
  const int64_t mib = argc > 1 ? std::atoll(argv[1]) : 1024;
  const int connections = argc > 2 ? std::atoi(argv[2]) : 10;
  // The platform is set before QApplication is built, so the window needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TempDir work("halvoreen-latency");
  const std::string www = work.file("www");
  std::filesystem::create_directories(www);
  std::printf("writing a %lld MiB file...\n", static_cast<long long>(mib));
  // The shift turns MiB into bytes: 1024 << 20 = 1,073,741,824.
  WriteRandomFile(www + "/big.bin", mib << 20);
  NginxPeer nginx(NginxOptions{www});
  const std::string url = nginx.url("/big.bin");

  // The command-line downloader on the same file.
  std::filesystem::create_directories(work.file("get-home"));
  const auto getStart = std::chrono::steady_clock::now();
  // The command-line downloader runs first, quietly, with the same connection count and its own
  // folder, for at most 30 minutes. Its time includes process start-up, and its exit code is only
  // printed.
  const int getCode = RunCommand({std::string(HALVOREEN_BINARY_DIR) + "/halvoreen-get", "-q", "-n",
                                  std::to_string(connections), "-d", work.file("get-dl"), url},
                                 work.file("get.log"), std::chrono::minutes(30));
  const double getSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - getStart).count();
  // Its copy is removed before the desktop run, so only one downloaded copy is on disk at a time.
  std::filesystem::remove_all(work.file("get-dl"));
  std::printf("halvoreen-get: exit %d, %.2f s\n", getCode, getSeconds);

  // The desktop, offscreen, downloading the same file.
  const std::string home = work.file("desk-home");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work.file("desk-dl"));
  // The desktop gets an empty data folder of its own. The optional AutoSaveJob line is written
  // there before the window is built.
  setenv("HALVOREEN_HOME", home.c_str(), 1);
  if (const char* a = getenv("BENCH_AUTOSAVE")) {
    std::ofstream(home + "/Halvoreen.ini") << "[BaseOption]\nAutoSaveJob=" << a << "\n";
  }
  QApplication app(argc, argv);
  auto window = std::make_unique<TfrmMain>(DataFilesIn(home), std::vector<std::string>{});
  window->resize(1000, 700);
  window->show();
  Engine& engine = window->engine();
  // The job uses the desktop's own settings and the same connection count. It is only stored here
  // and is started later, from inside the event loop.
  const NewJob job = BenchJob(engine.settings(), url, work.file("desk-dl"), connections);
  const std::string key = MakeJobKeyNow();
  const int row = WriteNewJob(engine.store(), engine.rows(), key, job);

  QElapsedTimer clock;
  LatenessProbe probe(clock);
  bool ended = false;
  double deskSeconds = 0;
  QEventLoop running;
  QTimer watch;
  watch.setInterval(20);
  // Every 20 ms this finds the job's row; a missing row gives -1 and waiting goes on. Done or Stop
  // ends the run: the time is taken, the probe and the watch are stopped and the loop quits. No
  // other condition ends the wait.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const int r = engine.rows().FindRow(engine.store(), key);
    const int state = r >= 0 ? engine.rows().Rows()[r].state : -1;
    if (state == kStateDone || state == kStateStop) {
      ended = true;
      deskSeconds = clock.nsecsElapsed() / 1e9;
      probe.Stop();
      watch.stop();
      running.quit();
    }
  });
  (void)row;
  // The 200 ms delay lets the event loop start first. The clock, probe, watch and job then start
  // together, so the download time and the timer samples share one origin.
  QTimer::singleShot(200, [&] {
    clock.start();
    probe.Start();
    watch.start();
    engine.StartJob(key);
    // Show the job as the user would: selected, its block map on view.
    window->jobList()->selectRow(engine.rows().FindRow(engine.store(), key));
  });
  running.exec();
  const JobRecordView rec(engine.store(), key);
  // "?" appears only if the loop ended without the watch seeing Done or Stop. Otherwise Finished()
  // picks between Done and Stop.
  const std::string state = ended ? rec.Finished() ? "Done" : "Stop" : "?";
  std::printf("desktop: %s, %.2f s, %zu timer samples, %s of %s bytes\n", state.c_str(),
              deskSeconds, probe.samples().size(), rec.Text(jobkey::kCurrSize, "0").c_str(),
              rec.Text(jobkey::kSize, "0").c_str());
  // For a run that did not finish, this prints the last three stored lines of each connection. The
  // size check keeps the unsigned start index from wrapping when there are fewer than four lines.
  if (state != "Done") {
    const int slot = rec.LogoNum();
    for (int k = 0; k < connections; ++k)
      if (const auto* lines = engine.logs().StoredLines(slot, k))
        for (size_t i = lines->size() > 3 ? lines->size() - 3 : 0; i < lines->size(); ++i)
          std::printf("  #%d %s\n", k, (*lines)[i].c_str());
  }
  // Nearest-rank percentiles over the lateness samples; p = 1.0 picks the largest sample.
  std::printf("10 ms timer lateness: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              Percentile(probe.LateMs(), 0.5), Percentile(probe.LateMs(), 0.99),
              Percentile(probe.LateMs(), 1.0));
  // Above 1 means the desktop was slower: 12 s against 10 s prints 1.200.
  std::printf("wall time desktop / halvoreen-get: %.3f\n", deskSeconds / getSeconds);
  window->close();
  window.reset();
  return 0;
}
