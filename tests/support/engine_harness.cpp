/*
 * Drives a real Engine over a sandbox data folder on a PlainEventLoop, with a RecordingListener
 * collecting ended states and log entries. Tests add a job, start it, and pump the loop until the
 * listener sees the job end. The destructor and Restart both begin shutdown and wait for the live
 * workers to reach zero before dropping the engine.
 */
#include "tests/support/engine_harness.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "store/jobaddress.h"
#include "store/settings.h"

namespace halvoreen::test {

EngineHarness::EngineHarness() {
  // The downloads folder is created before the engine exists, since every added job saves into it.
  std::filesystem::create_directories(downloads());
  engine_ = std::make_unique<Engine>(loop_, DataFilesIn(sandbox_.dir()));
  // The listener is attached before Load, so nothing Load reports is missed.
  engine_->SetListener(&listener_);
  engine_->Load();
}

EngineHarness::~EngineHarness() {
  engine_->BeginShutdown();
  // Waits up to 20 seconds for the workers; the result is not checked, and the engine is reset
  // either way.
  loop_.RunUntil([this] { return engine_->LiveWorkers() == 0; }, std::chrono::seconds(20));
  engine_.reset();
}

void EngineHarness::SetSetting(const std::string& section, const std::string& key,
                               const std::string& value) {
  // Writes into the engine's own settings file, then asks the engine to reload it.
  WriteSetting(engine_->files().settingsFile, section, key, value);
  engine_->ReloadSettings();
}

std::string EngineHarness::AddJob(const std::string& url, int split, int buffer,
                                  const std::map<std::string, std::string>& extra) {
  ParsedAddress parsed = ParseJobAddress(url);
  NewJob job;
  job.url = url;
  job.saveTo = downloads();
  job.split = split;
  job.buffer = buffer;
  job.timeout = 10;
  job.delay = 1;
  job.userAgent = "Halvoreen/Beta 0.30C";
  for (int k = 0; k < 10; ++k) job.proxyHttp[k] = job.proxyFtp[k] = "Direct Connection";
  job.parts = parsed.parts;
  // The counter is static and so shared by every harness in the process, giving each job a
  // distinct key: the first is made from 1700000000000 + 1000, the next from + 2000.
  static int counter = 0;
  const std::string key = MakeJobKey(1700000000000LL + 1000LL * ++counter);
  WriteNewJob(engine_->store(), engine_->rows(), key, job);
  // Extra values are written after WriteNewJob, so they override what it wrote for the same key.
  for (const auto& [k, v] : extra) engine_->store().WriteJobValue(key, k, v);
  return key;
}

int EngineHarness::RunUntilEnded(const std::string& jobKey, int timeoutMs) {
  // Counts the ends seen so far, so a job started again waits for a new end, not an old one.
  const size_t before = listener_.ended[jobKey].size();
  bool ok = loop_.RunUntil([&] { return listener_.ended[jobKey].size() > before; },
                           std::chrono::milliseconds(timeoutMs));
  // The loop runs 50 ms more after the end to let follow-up tasks through.
  loop_.RunUntil([] { return false; }, std::chrono::milliseconds(50));
  if (!ok) {
    // Shows what the job was doing when the wait ran out.
    for (const LogEntry& e : listener_.log)
      if (e.jobKey == jobKey)
        std::fprintf(stderr, "  [%s] #%d %s\n", e.level.c_str(), e.value, e.text.c_str());
  }
  // Returns the latest ended state, or -1 on time-out; Run returns -2 when StartJob refuses.
  return ok ? listener_.ended[jobKey].back() : -1;
}

int EngineHarness::Run(const std::string& jobKey, int timeoutMs) {
  if (!Start(jobKey)) return -2;
  return RunUntilEnded(jobKey, timeoutMs);
}

void EngineHarness::Spin(int ms) {
  loop_.RunUntil([] { return false; }, std::chrono::milliseconds(ms));
}

std::vector<std::string> EngineHarness::LogTexts(const std::string& jobKey,
                                                 const std::string& level) const {
  std::vector<std::string> out;
  for (const LogEntry& e : listener_.log) {
    // Trailing spaces are stripped from both levels, so "info " equals "info"; a wanted level that
    // is empty after stripping matches every entry.
    std::string l = e.level;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    std::string want = level;
    while (!want.empty() && want.back() == ' ') want.pop_back();
    if (e.jobKey == jobKey && (want.empty() || l == want)) out.push_back(e.text);
  }
  return out;
}

bool EngineHarness::Logged(const std::string& jobKey, const std::string& text) const {
  for (const std::string& t : LogTexts(jobKey))
    if (t == text) return true;
  return false;
}

// Waits as the destructor does, runs 50 ms more, and flushes the job store before resetting, so
// the new engine loads what the old one held. The retry length is applied again before Load.
void EngineHarness::Restart() {
  engine_->BeginShutdown();
  loop_.RunUntil([this] { return engine_->LiveWorkers() == 0; }, std::chrono::seconds(20));
  loop_.RunUntil([] { return false; }, std::chrono::milliseconds(50));
  engine_->FlushJobStore();
  engine_.reset();
  engine_ = std::make_unique<Engine>(loop_, DataFilesIn(sandbox_.dir()));
  engine_->SetListener(&listener_);
  if (retrySecond_) SetRetrySecond(*retrySecond_);
  engine_->Load();
}

void EngineHarness::SetRetrySecond(std::chrono::milliseconds length) {
  retrySecond_ = length;
  // Each second of delay lasts length: with 10 ms, a 5-second delay takes 50 ms.
  engine_->retryDelay = [length](int seconds) { return length * seconds; };
}

std::string Sha256OfFile(const std::string& path) {
  std::string out;
  // The path is single-quoted for the shell. The first 64 characters of the output are the hex
  // digest; when nothing is read, substr returns "".
  if (FILE* f = popen(("sha256sum '" + path + "' 2>/dev/null").c_str(), "r")) {
    char buf[128];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out.substr(0, 64);
}

std::string RandomBytes(size_t n, unsigned seed) {
  // The same seed gives the same bytes on every run; each byte is the low 8 bits of one mt19937
  // draw.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

}  // namespace halvoreen::test
