// halvoreen-get: downloads addresses with the engine, sharing the desktop program's data folder,
// settings and job file. Standard output holds only the path of each finished file; messages,
// warnings and the progress line go to standard error.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "app/get/exitstatus.h"
#include "app/get/fixzip.h"
#include "app/get/getjob.h"
#include "app/get/getoptions.h"
#include "app/get/getprogress.h"
#include "app/get/terminaltext.h"
#include "app/get/verify.h"
#include "control/engine.h"
#include "control/plainloop.h"
#include "control/schedule.h"
#include "control/scheduler.h"
#include "store/cipher.h"
#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/translation.h"
#include "workers/completion.h"

using namespace halvoreen;

namespace {

volatile std::sig_atomic_t gSignal = 0;
void OnSignal(int signal) { gSignal = signal; }

// What one job's run left: its end as the engine reported it and its last error line.
struct JobOutcome {
  bool ended = false;
  int endState = -1;
  HaltReason halt = HaltReason::kNone;
  std::string lastError;
};

class GetListener : public EngineListener {
 public:
  GetListener(const GetOptions& options, bool terminal) : options_(options), terminal_(terminal) {}
  // The jobs shown, with the label of their log lines ("" for a single job) and whether they
  // are links (whose dialogue is not shown).
  struct Shown {
    std::string label;
    bool link = false;
    JobOutcome outcome;
  };
  std::map<std::string, Shown> jobs;
  ProgressLine* progress = nullptr;

  void JobEnded(const std::string& key, int state, HaltReason reason) override {
    const auto it = jobs.find(key);
    if (it == jobs.end()) return;
    it->second.outcome.ended = true;
    it->second.outcome.endState = state;
    it->second.outcome.halt = reason;
  }

  void LogStored(const LogEntry& e) override {
    const auto it = jobs.find(e.jobKey);
    if (it == jobs.end()) return;
    const std::string level(TrimBlanks(e.level));
    const bool traffic = level == "->>" || level == "<<-";
    if (level == "Error") it->second.outcome.lastError = e.text;
    const bool warning = level == "Warning";
    if (options_.quiet) return;
    if (traffic && (!options_.verbose || it->second.link)) return;
    // On a terminal the progress line says the rest, and a halt is the closing message.
    if (terminal_ && !options_.verbose && level != "Error" && !warning) return;
    for (const std::string& line : SplitLogText(e.text)) {
      if (progress) progress->Clear();
      if (options_.verbose) {
        std::fprintf(stderr, "%s%s [%s] #%d %s\n", it->second.label.c_str(), e.timeText.c_str(),
                     level.c_str(), e.value, line.c_str());
      } else {
        std::fprintf(stderr, "%s%s\n", it->second.label.c_str(), line.c_str());
      }
    }
    std::fflush(stderr);
  }

 private:
  const GetOptions& options_;
  bool terminal_;
};

// message may hold what a server, an archive or the job file said: it is shown escaped.
int Fail(const std::string& message, int status, bool usage = false) {
  std::fprintf(stderr, "halvoreen-get: %s\n", TerminalText(message).c_str());
  if (usage) std::fprintf(stderr, "\n%s", GetUsage().c_str());
  return status;
}

// The addresses of an input file: one a line, blanks around it and text after "#" left out.
std::optional<std::vector<std::string>> ReadAddressList(const std::string& name,
                                                        std::string& error) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (name != "-") {
    file.open(name);
    if (!file) {
      error = "cannot read the address list " + name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    in = &file;
  }
  std::vector<std::string> addresses;
  for (std::string line; std::getline(*in, line);) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const std::string address(TrimBlanks(line));
    if (!address.empty()) addresses.push_back(address);
  }
  return addresses;
}

// Whether a job runs without a proxy of its own: its record chooses none for any connection.
bool RecordChoosesNoProxy(const JobStore& store, const std::string& jobKey) {
  for (int k = 0; k < kBlocksPerJob; ++k)
    for (const char* key : {"ProxyHttp", "ProxyFtp"})
      if (store.ReadJobValue(jobKey, ConnKey(key, k), kDirectConnection) != kDirectConnection)
        return false;
  return true;
}

// Why a job ended without its file, and its exit status.
std::pair<std::string, int> FailureOf(const JobOutcome& outcome, const std::string& localFile) {
  HaltReason halt = outcome.halt;
  if (halt == HaltReason::kNone && outcome.endState == kStateDone) halt = HaltReason::kFileError;
  // The log lines of a file error (the file and the system's reason), a line break (the value
  // that holds it) and a refused certificate (the library's reason) say more than the halt's text.
  const bool ownLine = halt == HaltReason::kFileError || halt == HaltReason::kLineBreak ||
                       halt == HaltReason::kCertificateRefused ||
                       halt == HaltReason::kChecksumMismatch;
  std::string reason = ownLine ? outcome.lastError : T(HaltText(halt));
  if (reason.empty() && halt == HaltReason::kFileError)
    reason = T("The finished file could not be given its name") + ": " + localFile;
  if (reason.empty()) reason = T(HaltText(halt));
  if (reason.empty()) reason = outcome.lastError;
  if (reason.empty()) reason = T("Download stopped");
  return {reason, ExitStatusFor(halt)};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto parsedOptions = ParseGetOptions(args, error);
  if (!parsedOptions) return Fail(error, kExitUsage, true);
  const GetOptions options = *parsedOptions;
  if (options.help) {
    std::fputs(GetUsage().c_str(), stdout);
    return kExitDone;
  }
  if (options.version) {
    std::printf("halvoreen-get %s\n", HALVOREEN_VERSION);
    return kExitDone;
  }
  const auto cookies = ReadCookieInput(options.cookies, error);
  if (!cookies) return Fail(error, kExitUsage, true);
  std::vector<std::string> addresses;
  if (options.inputFile) {
    auto list = ReadAddressList(*options.inputFile, error);
    if (!list) return Fail(error, kExitUsage, true);
    addresses = std::move(*list);
  } else {
    addresses.push_back(options.url);
  }
  // The progress line is for a person at a terminal that can redraw a line.
  const char* term = std::getenv("TERM");
  const bool terminal = isatty(STDERR_FILENO) && !(term && std::string(term) == "dumb") &&
                        !options.verbose && !options.quiet;

  // Stops like Ctrl-C: the progress is kept and the exit status names the signal.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // A file larger than the process may write is an error to report, not a signal that kills.
  std::signal(SIGXFSZ, SIG_IGN);
  PlainEventLoop loop;
  Engine engine(loop, ProgramDataFiles());
  // Only the jobs downloaded here get a row (and a view slot): the other stored jobs are
  // carried along in the job file untouched.
  if (const auto problem = engine.Load(Engine::Rows::kNone)) {
    return Fail(problem->text,
                problem->kind == StartupProblem::kFolderBusy ? kExitFolderBusy : kExitJobFile);
  }
  JobStore& store = engine.store();
  const bool many = options.inputFile.has_value();

  GetListener listener(options, terminal);
  ProgressLine progress(engine, stderr);
  if (terminal) listener.progress = &progress;
  engine.SetListener(&listener);

  int worst = kExitDone;
  auto endWith = [&](int status) { worst = std::max(worst, status); };
  // A failed address: the reason, named by the address when there are several.
  auto failed = [&](const std::string& address, const std::string& reason, int status,
                    bool usage = false) {
    if (terminal) progress.Clear();
    Fail(many ? address + ": " + reason : reason, status, usage && !many);
    endWith(status);
  };
  auto finished = [&](const std::string& file) {
    if (terminal) progress.Clear();
    if (!options.quiet) {
      std::printf("%s\n", TerminalText(file).c_str());
      std::fflush(stdout);
    }
  };

  if (options.verify) {
    const int status =
        RunVerify(engine, options, terminal, stdout, stderr, [] { return gSignal != 0; });
    if (!engine.FlushJobStore()) return Fail(engine.JobFileError(), kExitJobFile);
    return status;
  }
  std::deque<GetJob> pending;
  size_t settled = 0;  // addresses prepared, then addresses ended
  if (options.fixZip) {
    // The repair turns the finished job back into one to resume.
    const FixZipRun fix = RunFixZip(engine, options, stderr);
    if (fix.exitStatus) return *fix.exitStatus;
    GetJob job;
    job.address = options.url;
    job.place = ++settled;
    job.jobKey = fix.jobKey;
    job.link = IsEncipheredLink(store.ReadJobValue(fix.jobKey, jobkey::kUrl, ""));
    pending.push_back(job);
  } else {
    for (const std::string& address : addresses) {
      GetJob job = PrepareJob(engine, options, *cookies, address, terminal, stderr);
      job.place = ++settled;
      if (!job.exitStatus) {
        pending.push_back(std::move(job));
        continue;
      }
      if (!job.finishedFile.empty()) {
        if (!options.quiet)
          std::fprintf(stderr, "Already complete: %s\n", TerminalText(job.finishedFile).c_str());
        finished(job.finishedFile);
      } else {
        failed(address, job.message, *job.exitStatus, job.usage);
      }
      // A single address ends here; a finished job's record says so now.
      if (!many) {
        if (!job.finishedFile.empty() && !engine.FlushJobStore())
          return Fail(engine.JobFileError(), kExitJobFile);
        return worst;
      }
    }
  }

  const size_t total = addresses.size();
  settled -= pending.size();
  for (GetJob& job : pending) {
    GetListener::Shown& shown = listener.jobs[job.jobKey];
    shown.link = job.link;
    if (many) shown.label = "[" + std::to_string(job.place) + "/" + std::to_string(total) + "] ";
    Engine::JobRunOptions run;
    run.rateLimit = options.limitRate.value_or(0);
    run.environmentProxies = !options.proxy && RecordChoosesNoProxy(store, job.jobKey);
    run.retryFor = options.retryFor;
    engine.SetJobRunOptions(job.jobKey, run);
  }

  std::vector<GetJob> running;
  Scheduler scheduler(engine);
  bool stopping = false;
  std::chrono::steady_clock::time_point stoppedAt;
  // Starts jobs up to -j at once; a job the engine keeps waiting is started by its queue.
  auto startMore = [&] {
    while (!stopping && !pending.empty() && static_cast<int>(running.size()) < options.jobs) {
      GetJob job = std::move(pending.front());
      pending.pop_front();
      if (!engine.StartJob(job.jobKey)) {
        ++settled;
        failed(job.address, T("Bad schedule time"), kExitFailed);
        continue;
      }
      // Kept waiting: for a list the engine's queue starts it once a slot is free, unless its
      // own schedule keeps it out.
      const auto window = JobScheduleWindow(store, job.jobKey);
      const bool windowClosed = !window || !window->Contains(engine.minuteOfDay());
      if (engine.JobState(job.jobKey) == kStateWait && (!many || windowClosed)) {
        failed(job.address,
               "the job cannot start now (its schedule window is closed or no job slot is free)",
               kExitFailed);
        ++settled;
        engine.StopJob(job.jobKey);
        continue;
      }
      running.push_back(std::move(job));
    }
  };
  // A job that ended: its file's path, or why it has none.
  auto report = [&](const GetJob& job) {
    ++settled;
    const JobOutcome& outcome = listener.jobs[job.jobKey].outcome;
    const std::string localFile = store.ReadJobValue(job.jobKey, jobkey::kLocalFile, "");
    const bool complete = store.ReadJobValue(job.jobKey, jobkey::kPhase, "0") == "4" &&
                          !localFile.empty() && std::filesystem::exists(localFile) &&
                          !std::filesystem::exists(localFile + ".qvd");
    if (complete) {
      finished(localFile);
      return;
    }
    const auto [reason, status] = FailureOf(outcome, localFile);
    failed(job.address, reason, status);
  };

  startMore();
  // The first write of the job file overlaps the connections' set-up. A new job the job file
  // cannot hold would be downloaded for nothing: the jobs stop here, and a job that no job file
  // holds yet never gets its partial file (nor takes a byte of data) before one does. Jobs the
  // job file holds already go on: a later write may succeed, and the last good file stands.
  const bool anyMade =
      std::any_of(running.begin(), running.end(), [](const GetJob& job) { return job.made; });
  if (!engine.FlushJobStore() && anyMade) {
    const std::string reason = engine.JobFileError();
    for (const GetJob& job : running) engine.StopJob(job.jobKey);
    loop.RunUntil(
        [&] {
          for (const GetJob& job : running)
            if (!listener.jobs[job.jobKey].outcome.ended) return false;
          return true;
        },
        std::chrono::seconds(5));
    return Fail(reason, kExitJobFile);
  }
  std::function<void()> tick = [&] {
    engine.ApplySpeedLimits();
    if (gSignal && !stopping) {
      stopping = true;
      stoppedAt = std::chrono::steady_clock::now();
      for (const GetJob& job : running) engine.StopJob(job.jobKey);
    }
    // Each job of a list is reported as it ends; a single job once the job file is written.
    if (!stopping && many) {
      for (auto it = running.begin(); it != running.end();) {
        if (!listener.jobs[it->jobKey].outcome.ended) {
          ++it;
          continue;
        }
        report(*it);
        it = running.erase(it);
      }
      startMore();
      scheduler.StartNextWaiting();
    }
    if (terminal && !running.empty()) {
      std::vector<std::string> keys;
      for (const GetJob& job : running) keys.push_back(job.jobKey);
      progress.Draw(keys, many ? "[" + std::to_string(settled) + "/" + std::to_string(total) + "] "
                               : std::string());
    }
    loop.PostDelayed(std::chrono::milliseconds(100), tick);
  };
  loop.Post(tick);
  // A stop ends the program within a second, even if the jobs' ends have not been reported by
  // then (their connections are stopped; the engine waits for their threads as it goes).
  loop.RunUntil([&] {
    bool allEnded = true;
    for (const GetJob& job : running)
      allEnded = allEnded && listener.jobs[job.jobKey].outcome.ended;
    return (allEnded && (stopping || pending.empty())) ||
           (stopping &&
            std::chrono::steady_clock::now() - stoppedAt > std::chrono::milliseconds(900));
  });
  // Let the last log lines through, then write the job file.
  loop.RunPending();
  if (terminal) progress.Finish();
  const bool flushed = engine.FlushJobStore();
  // Without its job file written, neither "resumes where it stopped" nor "done" is the whole
  // truth: the next run starts from the last state written.
  if (!flushed) {
    std::string reason = engine.JobFileError();
    if (running.size() == 1 && !stopping) {
      const std::string localFile = store.ReadJobValue(running[0].jobKey, jobkey::kLocalFile, "");
      if (store.ReadJobValue(running[0].jobKey, jobkey::kPhase, "0") == "4")
        reason += " (" + T("the file itself is complete") + ": " + localFile + ")";
    }
    return Fail(reason, kExitJobFile);
  }
  if (stopping) {
    const int status = 128 + gSignal;
    Fail(T("Stopped; the job resumes where it stopped"), status);
    return std::max(worst, status);
  }
  for (const GetJob& job : running) report(job);
  return worst;
}
