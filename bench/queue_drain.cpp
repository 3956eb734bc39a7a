// How fast the desktop's queue works through many small jobs: FILES small files from a local
// nginx, all started at once with at most LIMIT jobs running, timed until every job is done.
//   queue_drain [FILES (default 200)] [LIMIT (default 5)] [BYTES per file (default 16384)]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "bench/desktopbench.h"
#include "control/engine.h"
#include "control/newjob.h"
#include "tests/support/nginx_peer.h"
#include "tests/support/process.h"

using namespace halvoreen;
using namespace halvoreen::test;

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 200;
  const int limit = argc > 2 ? std::atoi(argv[2]) : 5;
  const int bytes = argc > 3 ? std::atoi(argv[3]) : 16384;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TempDir work("halvoreen-queue");
  const std::string www = work.file("www");
  std::filesystem::create_directories(www);
  // Each file holds `bytes` copies of one letter, with the letter cycling a to z by index: f27.bin
  // is all 'b'.
  for (int i = 0; i < files; ++i) {
    std::ofstream out(www + "/f" + std::to_string(i) + ".bin", std::ios::binary);
    out << std::string(static_cast<size_t>(bytes), static_cast<char>('a' + i % 26));
  }
  NginxPeer nginx(NginxOptions{www});

  const std::string home = work.file("home");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work.file("dl"));
  setenv("HALVOREEN_HOME", home.c_str(), 1);
  // The running-job limit goes into the fresh home's settings file before the window is built.
  std::ofstream(home + "/Halvoreen.ini") << "[BaseOption]\nMaxJobs=" << limit << "\n";
  QApplication app(argc, argv);
  auto window = std::make_unique<TfrmMain>(DataFilesIn(home), std::vector<std::string>{});
  window->show();
  Engine& engine = window->engine();
  std::vector<std::string> keys;
  const std::string base = MakeJobKeyNow();
  // All keys derive from one base plus the index, the way a batch gets them. Each job downloads
  // over a single connection.
  for (int i = 0; i < files; ++i) {
    const std::string key = BatchJobKey(base, i);
    const NewJob job = BenchJob(engine.settings(), nginx.url("/f" + std::to_string(i) + ".bin"),
                                work.file("dl"), 1);
    WriteNewJob(engine.store(), engine.rows(), key, job);
    keys.push_back(key);
  }

  QElapsedTimer clock;
  QEventLoop running;
  QTimer watch;
  watch.setInterval(20);
  int done = 0;
  double seconds = 0;
  // Every 20 ms this counts the done jobs again from zero. The run ends when all are done or after
  // 30 minutes on the clock; in the second case done < files and the exit code is 1.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    done = 0;
    for (const std::string& key : keys) done += engine.JobState(key) == kStateDone;
    if (done == files || clock.elapsed() > 30 * 60 * 1000) {
      seconds = clock.nsecsElapsed() / 1e9;
      watch.stop();
      running.quit();
    }
  });
  QTimer::singleShot(200, [&] {
    clock.start();
    watch.start();
    // Every job is started in the same callback, so holding them to the limit is left to the
    // desktop.
    for (const std::string& key : keys) engine.StartJob(key);
  });
  running.exec();
  // The rate is done / seconds: 200 jobs in 8 s prints 25.00 jobs/s.
  std::printf("%d of %d files of %d bytes done, at most %d jobs at once: %.2f s (%.2f jobs/s)\n",
              done, files, bytes, limit, seconds, done / seconds);
  window->close();
  window.reset();
  return done == files ? 0 : 1;
}
