#pragma once
// An engine in a private data folder with a plain event loop, for tests that run real
// downloads: add a job, start it, run the loop until it ends, read its log.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/engine.h"
#include "control/newjob.h"
#include "control/plainloop.h"
#include "tests/support/sandbox.h"

namespace halvoreen::test {

class RecordingListener : public EngineListener {
 public:
  void JobEnded(const std::string& jobKey, int state, HaltReason reason) override {
    ended[jobKey].push_back(state);
    halts[jobKey].push_back(reason);
  }
  void LogStored(const LogEntry& entry) override { log.push_back(entry); }
  void BlockMapNew(const std::string& jobKey) override { newMaps.push_back(jobKey); }
  void BlockMapRedraw(const std::string& jobKey) override { redrawnMaps.push_back(jobKey); }
  void RefreshCommands(const std::string& jobKey) override {
    if (onRefresh) onRefresh(jobKey);
  }
  std::function<void(const std::string&)> onRefresh;
  std::map<std::string, std::vector<int>> ended;
  std::map<std::string, std::vector<HaltReason>> halts;
  std::vector<LogEntry> log;
  std::vector<std::string> newMaps;
  std::vector<std::string> redrawnMaps;
};

class EngineHarness {
 public:
  EngineHarness();
  ~EngineHarness();

  Engine& engine() { return *engine_; }
  JobStore& store() { return engine_->store(); }
  PlainEventLoop& loop() { return loop_; }
  RecordingListener& listener() { return listener_; }
  const RecordingListener& listener() const { return listener_; }
  const Sandbox& sandbox() const { return sandbox_; }
  std::string downloads() const { return sandbox_.path("downloads"); }

  // Writes a settings key before Start (the engine re-reads the settings).
  void SetSetting(const std::string& section, const std::string& key, const std::string& value);
  // A job for url into downloads() with the given connections; extra keys are written after.
  std::string AddJob(const std::string& url, int split, int buffer = 8192,
                     const std::map<std::string, std::string>& extra = {});
  // Starts the job and runs the loop until it has ended (state 0 or 4) or the time is up.
  // Returns the final state, -1 on time-out.
  int Run(const std::string& jobKey, int timeoutMs = 60000);
  bool Start(const std::string& jobKey) { return engine_->StartJob(jobKey); }
  int RunUntilEnded(const std::string& jobKey, int timeoutMs = 60000);
  // Runs the loop for a while (lets posted tasks through).
  void Spin(int ms);
  // Log texts of the job at the given level (trimmed level compare); all levels when empty.
  std::vector<std::string> LogTexts(const std::string& jobKey, const std::string& level = "") const;
  bool Logged(const std::string& jobKey, const std::string& text) const;
  std::string Value(const std::string& jobKey, const std::string& key) const {
    return engine_->store().ReadJobValue(jobKey, key, "");
  }
  // Simulates a restart: flushes, throws the engine away and loads a fresh one from the files.
  void Restart();
  // How long one second of a job's retry delay lasts, for this engine and those after a
  // Restart; tests of retries shorten it instead of waiting on the real clock.
  void SetRetrySecond(std::chrono::milliseconds length);

 private:
  Sandbox sandbox_;
  PlainEventLoop loop_;
  RecordingListener listener_;
  std::unique_ptr<Engine> engine_;
  std::optional<std::chrono::milliseconds> retrySecond_;
};

std::string Sha256OfFile(const std::string& path);
std::string RandomBytes(size_t n, unsigned seed = 1);

}  // namespace halvoreen::test
