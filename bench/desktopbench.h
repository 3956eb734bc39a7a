// What the desktop benchmarks share: a job as the add dialog makes it from the settings, and the
// lateness of a 10 ms timer on the window's thread while something runs.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "control/newjob.h"
#include "store/jobaddress.h"
#include "store/settings.h"

namespace halvoreen {

inline NewJob BenchJob(const Settings& s, const std::string& url, const std::string& saveTo,
                       int split) {
  NewJob job;
  job.url = url;
  job.saveTo = saveTo;
  job.split = split;
  job.timeout = s.Timeout;
  job.delay = s.Delay;
  job.buffer = s.Buffer;
  job.userAgent = s.HttpUserAgent;
  for (int k = 0; k < 10; ++k) job.proxyHttp[k] = job.proxyFtp[k] = s.HttpProxyDefault;
  job.parts = ParseJobAddress(url).parts;
  return job;
}

// Each tick of a 10 ms precise timer records when it came (ms on clock) and how late.
class LatenessProbe {
 public:
  struct Sample {
    double atMs;
    double lateMs;
  };
  explicit LatenessProbe(const QElapsedTimer& clock) : clock_(clock) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double now = NowMs();
      samples_.push_back({now, std::max(0.0, now - last_ - 10.0)});
      last_ = now;
    });
  }
  void Start() {
    last_ = NowMs();
    timer_.start();
  }
  void Stop() { timer_.stop(); }
  const std::vector<Sample>& samples() const { return samples_; }
  std::vector<double> LateMs() const {
    std::vector<double> late;
    for (const Sample& s : samples_) late.push_back(s.lateMs);
    return late;
  }

 private:
  double NowMs() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }

  const QElapsedTimer& clock_;
  QTimer timer_;
  double last_ = 0;
  std::vector<Sample> samples_;
};

}  // namespace halvoreen
