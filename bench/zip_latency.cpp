// How long the zip test of "Fix Corrupted Zip" takes on a 1 GiB archive of incompressible entries
// compared with `unzip -tq` on the same file in the same run, and how late the desktop's event
// loop serves a 10 ms timer while the window runs that test.
//   zip_latency [MiB (default 1024)] [rounds (default 3)]
// Goals: wall time at most 1.3 x unzip -tq; timer lateness p99 under 50 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/frmmain.h"
#include "bench/desktopbench.h"
#include "bench/percentile.h"
#include "control/engine.h"
#include "control/newjob.h"
#include "store/jobaddress.h"
#include "store/jobrecord.h"
#include "tests/support/process.h"
#include "tests/support/zip_fixtures.h"
#include "views/qt/joblistview.h"
#include "zip/ziptest.h"

using namespace halvoreen;
using namespace halvoreen::test;

namespace {

// Wall seconds from `since` until now, on the steady clock.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Nearest rank at 0.5. For 3 rounds the index is lround(0.5 * 2) = 1, the middle value. For 2
// rounds lround(0.5) = 1, the larger value.
double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

}  // namespace

int main(int argc, char** argv) {
  const int mib = argc > 1 ? std::atoi(argv[1]) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::printf("making a %d MiB zip of incompressible entries...\n", mib);
  ZipFixtures fixtures({"big", std::to_string(mib)});
  const std::string zip = fixtures.archive("big.zip").path;
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(zip));
  std::printf("%s: %lld bytes, %zu entries\n", zip.c_str(), static_cast<long long>(size),
              fixtures.archive("big.zip").entries.size());
  // Both readers find the file in the page cache.
  RunCommand({"cat", zip}, "/dev/null", std::chrono::minutes(5));

  std::vector<double> unzipTimes, ourTimes;
  // Each round times unzip, then the in-process test, back to back, so both see the same cache
  // state. unzip's exit code is printed, not checked.
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    const int rc = RunCommand({"unzip", "-tq", zip}, "/dev/null", std::chrono::minutes(10));
    unzipTimes.push_back(Seconds(start));
    start = std::chrono::steady_clock::now();
    const ZipTestResult result = TestZipArchive(zip);
    ourTimes.push_back(Seconds(start));
    std::printf("round %d: unzip -tq %.2f s (exit %d), zip test %.2f s (%s, %d entries)\n", r + 1,
                unzipTimes.back(), rc, ourTimes.back(), result.ok() ? "ok" : result.error.c_str(),
                result.entries);
  }

  // The desktop, offscreen, testing the same file as a finished job's archive.
  TempDir home("halvoreen-ziplatency");
  setenv("HALVOREEN_HOME", home.path().c_str(), 1);
  QApplication app(argc, argv);
  auto window = std::make_unique<TfrmMain>(DataFilesIn(home.path()), std::vector<std::string>{});
  window->resize(1000, 700);
  window->show();
  Engine& engine = window->engine();
  // The job is never started, so its address is never fetched. Its record is set by hand to a
  // finished download of the zip: local file, sizes equal to the file size, one block covering the
  // file, and phase Done.
  NewJob job;
  job.url = "http://127.0.0.1:9/big.zip";
  job.saveTo = std::filesystem::path(zip).parent_path().string() + "/";
  job.split = 1;
  job.parts = ParseJobAddress(job.url).parts;
  const std::string key = MakeJobKeyNow();
  WriteNewJob(engine.store(), engine.rows(), key, job);
  JobRecord rec(engine.store(), key);
  rec.SetText(jobkey::kLocalFile, zip);
  rec.SetSize(size);
  rec.SetCurrSize(size);
  rec.SetBlock(0, {0, size, size});
  rec.SetPhase(kStateDone);
  // The row's state is set as well as the record's phase, so the list also shows the job as done.
  engine.rows().SetJobState(engine.store(), key, kStateDone);

  QElapsedTimer clock;
  LatenessProbe probe(clock);
  double deskSeconds = 0;
  std::string message;
  QEventLoop running;
  QTimer watch;
  watch.setInterval(5);
  // Every 5 ms this keeps the text of any visible fix-zip message box and accepts the box. The run
  // ends once a message has been seen and the check has stopped, so the measured time spans the
  // whole check and its message, to within about 5 ms.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QMessageBox* box : window->findChildren<QMessageBox*>("FixZipMessage")) {
      if (!box->isVisible()) continue;
      message = box->text().toStdString();
      box->accept();
    }
    if (!message.empty() && !window->ZipCheckRunning()) {
      deskSeconds = clock.nsecsElapsed() / 1e9;
      probe.Stop();
      watch.stop();
      running.quit();
    }
  });
  // The row is selected before the clock starts, so selecting it is not timed. The menu action is
  // triggered only after the probe and the watch are running.
  QTimer::singleShot(200, [&] {
    window->jobList()->SelectRow(engine.rows().FindRow(engine.store(), key));
    clock.start();
    probe.Start();
    watch.start();
    window->action("MenuFixCorruptedZip")->trigger();
  });
  running.exec();
  std::printf("desktop: \"%s\" after %.2f s, %zu timer samples\n", message.c_str(), deskSeconds,
              probe.samples().size());
  std::printf(
      "10 ms timer lateness while testing: p50 %.2f ms, p99 %.2f ms, max %.2f ms (goal p99 < 50)\n",
      Percentile(probe.LateMs(), 0.5), Percentile(probe.LateMs(), 0.99),
      Percentile(probe.LateMs(), 1.0));
  std::printf("median wall time: unzip -tq %.2f s, zip test %.2f s, desktop %.2f s\n",
              Median(unzipTimes), Median(ourTimes), deskSeconds);
  // Both ratios use unzip's median: 2.6 s against 2.0 s gives 1.30, exactly at the goal.
  std::printf("zip test / unzip -tq: %.2f (goal <= 1.30); desktop / unzip -tq: %.2f\n",
              Median(ourTimes) / Median(unzipTimes), deskSeconds / Median(unzipTimes));
  window->close();
  window.reset();
  return 0;
}
