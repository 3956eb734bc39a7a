// How long closing the desktop takes while a job downloads with ten connections from a local
// nginx (each connection limited, so all ten are mid-transfer when the window closes): from the
// close request to the end of FormClose, the job file written. Goal: under one second.
//   desktop_exit [rounds (default 5)]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "bench/desktopbench.h"
#include "control/engine.h"
#include "control/newjob.h"
#include "store/jobrecord.h"
#include "tests/support/nginx_peer.h"
#include "tests/support/process.h"

using namespace halvoreen;
using namespace halvoreen::test;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TempDir work("halvoreen-exit");
  const std::string www = work.file("www");
  std::filesystem::create_directories(www);
  {
    std::ofstream out(www + "/big.bin", std::ios::binary);
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 64; ++i) out << chunk;  // 64 MiB: no connection finishes in time
  }
  NginxPeer nginx(NginxOptions{www, 256 * 1024});
  const std::string url = nginx.url("/limited/big.bin");
  QApplication app(argc, argv);
  std::vector<double> ms;
  for (int round = 0; round < rounds; ++round) {
    const std::string home = work.file("home" + std::to_string(round));
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(home + "/dl");
    auto window = std::make_unique<TfrmMain>(DataFilesIn(home), std::vector<std::string>{});
    window->show();
    Engine& engine = window->engine();
    const NewJob job = BenchJob(engine.settings(), url, home + "/dl", 10);
    const std::string key = MakeJobKeyNow();
    WriteNewJob(engine.store(), engine.rows(), key, job);
    engine.StartJob(key);
    // Until every one of the ten connections has written data.
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer started;
    started.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      int writing = 0;
      for (int k = 0; k < 10; ++k)
        writing +=
            JobRecordView(engine.store(), key).Text(ConnKey(jobkey::kCurrSize, k), "0") != "0";
      if ((writing == 10 && engine.LiveConnections(key) == 10) || started.elapsed() > 30000)
        wait.quit();
    });
    poll.start();
    wait.exec();
    poll.stop();
    const int live = engine.LiveConnections(key);
    QElapsedTimer clock;
    clock.start();
    window->close();
    const double took = clock.nsecsElapsed() / 1e6;
    ms.push_back(took);
    std::printf("round %d: %d connections running, close took %.0f ms\n", round + 1, live, took);
    window.reset();
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("median %.0f ms, worst %.0f ms (goal: under 1000 ms) %s\n", median, ms.back(),
              ms.back() < 1000 ? "OK" : "MISSED");
  return 0;
}
