// halvoreen-get: downloads one address with the engine, sharing the desktop program's data
// folder, settings and job file.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>

#include "app/get/exitstatus.h"
#include "app/get/fixzip.h"
#include "app/get/getoptions.h"
#include "app/get/getprogress.h"
#include "app/get/terminaltext.h"
#include "control/engine.h"
#include "control/newjob.h"
#include "control/plainloop.h"
#include "store/cipher.h"
#include "store/jobaddress.h"
#include "store/numbers.h"
#include "store/translation.h"
#include "workers/completion.h"

using namespace halvoreen;

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
void OnSignal(int) { gInterrupted = 1; }

class GetListener : public EngineListener {
 public:
  GetListener(const GetOptions& options, bool tty, bool link)
      : options_(options), tty_(tty), link_(link) {}
  std::string jobKey;
  bool ended = false;
  int endState = -1;
  HaltReason halt = HaltReason::kNone;
  std::string lastError;
  ProgressLine* progress = nullptr;

  void JobEnded(const std::string& key, int state, HaltReason reason) override {
    if (key != jobKey) return;
    ended = true;
    endState = state;
    halt = reason;
  }

  void LogStored(const LogEntry& e) override {
    if (e.jobKey != jobKey) return;
    const std::string level(TrimBlanks(e.level));
    const bool traffic = level == "->>" || level == "<<-";
    if (level == "Error") lastError = e.text;
    const bool warning = level == "Warning";
    if (options_.quiet) return;
    if (traffic && (!options_.verbose || link_)) return;
    // On a terminal the progress line says the rest, and a halt is the closing message.
    if (tty_ && !options_.verbose && level != "Error" && !warning) return;
    for (const std::string& line : SplitLogText(e.text)) {
      if (progress) progress->Clear();
      if (options_.verbose) {
        std::printf("%s [%s] #%d %s\n", e.timeText.c_str(), level.c_str(), e.value, line.c_str());
      } else {
        std::printf("%s\n", line.c_str());
      }
    }
    std::fflush(stdout);
  }

 private:
  const GetOptions& options_;
  bool tty_;
  bool link_;
};

bool ProxyKnown(const std::string& settingsFile, const std::string& name) {
  if (name == kDirectConnection) return true;
  for (const auto& entry : ReadSettingSection(settingsFile, "ProxyList"))
    if (EqualsNoCase(entry.key, name)) return true;
  return false;
}

// message may hold what a server, an archive or the job file said: it is shown escaped.
int Fail(const std::string& message, int status, bool usage = false) {
  std::fprintf(stderr, "halvoreen-get: %s\n", TerminalText(message).c_str());
  if (usage) std::fprintf(stderr, "\n%s", GetUsage().c_str());
  return status;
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

  // A file larger than the process may write is an error to report, not a signal that kills.
  std::signal(SIGXFSZ, SIG_IGN);
  PlainEventLoop loop;
  Engine engine(loop, ProgramDataFiles());
  // Only the job downloaded here gets a row (and a view slot): the other stored jobs are
  // carried along in the job file untouched.
  if (const auto problem = engine.Load(Engine::Rows::kNone)) {
    return Fail(problem->text,
                problem->kind == StartupProblem::kFolderBusy ? kExitFolderBusy : kExitJobFile);
  }
  const Settings settings = engine.settings();
  JobStore& store = engine.store();

  const std::string url = TidyTypedAddress(options.url, true);
  // Refused before any job is looked for: such an address must not reach a stored one either.
  if (!options.fixZip && AddressHoldsLineBreak(url))
    return Fail(T(AddressProblemText(AddressProblem::kLineBreak)) + ": " + options.url, kExitUsage,
                true);
  std::string jobKey = options.fixZip ? std::string() : store.FindJobWithValue("URL", url);
  bool recordAfterStart = false;
  bool link = IsEncipheredLink(url);
  if (options.fixZip) {
    // The repair turns the finished job back into one to resume.
    const FixZipRun fix = RunFixZip(engine, options, stdout);
    if (fix.exitStatus) return *fix.exitStatus;
    jobKey = fix.jobKey;
    link = IsEncipheredLink(store.ReadJobValue(jobKey, "URL", ""));
  } else if (jobKey.empty()) {
    ParsedAddress parsed = ParseJobAddress(url);
    if (!parsed.ok())
      return Fail(T(AddressProblemText(parsed.problem)) + ": " + options.url, kExitUsage, true);
    if (options.proxy && !ProxyKnown(engine.files().settingsFile, *options.proxy))
      return Fail("no proxy named \"" + *options.proxy + "\" in the proxy list", kExitUsage, true);
    NewJob job;
    job.url = url;
    job.saveTo = options.dir ? *options.dir : settings.DownloadDir;
    job.saveTo = std::filesystem::absolute(job.saveTo).string();
    job.rename = options.name.value_or("");
    job.split = parsed.isLink ? 1 : options.connections.value_or(settings.MaxSplit);
    job.priority = settings.Priority;
    job.atonce = false;
    job.timeout = options.timeout.value_or(settings.Timeout);
    job.delay = options.delay.value_or(settings.Delay);
    if (parsed.isLink && job.delay < 61) job.delay = 61;
    job.buffer = options.buffer.value_or(settings.Buffer);
    job.referer = options.referer.value_or(settings.HttpReferer);
    job.userAgent = options.userAgent.value_or(settings.HttpUserAgent);
    job.scheduleDownload = false;
    job.scheduleHangUp = false;
    for (int k = 0; k < 10; ++k) {
      job.proxyHttp[k] = options.proxy.value_or(settings.HttpProxyDefault);
      job.proxyFtp[k] = options.proxy.value_or(settings.FtpProxyDefault);
    }
    job.parts = parsed.parts;
    std::error_code ec;
    std::filesystem::create_directories(job.saveTo, ec);
    jobKey = MakeJobKeyNow();
    WriteNewJob(store, engine.rows(), jobKey, job);
    // A name that is taken gives way to a free one (a name the server gives is said by the log).
    const std::string given(TrimBlanks(job.rename));
    if (!options.quiet && store.ReadJobValue(jobKey, "Localfilename", "") != given)
      std::printf("%s %s %s\n",
                  TerminalText(store.ReadJobValue(jobKey, "Localpath", "") + given).c_str(),
                  T("is taken; the file is saved as").c_str(),
                  TerminalText(store.ReadJobValue(jobKey, "LocalFile", "")).c_str());
    // The job is written to the job file once its connections are on their way (below).
    recordAfterStart = true;
  } else {
    const FinishedCheck settled = SettleFinishedJob(engine, jobKey);
    switch (settled) {
      case FinishedCheck::kInPlace:
        if (!engine.FlushJobStore()) return Fail(engine.JobFileError(), kExitJobFile);
        if (!options.quiet)
          std::printf("Already complete: %s\n",
                      TerminalText(store.ReadJobValue(jobKey, "LocalFile", "")).c_str());
        return kExitDone;
      case FinishedCheck::kFetchAgain:
      case FinishedCheck::kReplaced:
        // Said by the job's log line, which a terminal's progress view does not show.
        if (isatty(STDOUT_FILENO) && !options.verbose && !options.quiet)
          std::printf("%s: %s\n",
                      T(settled == FinishedCheck::kFetchAgain
                            ? "The finished file is gone, the download starts again"
                            : "The file in the finished file's place is not the one this job "
                              "made, the download starts again")
                          .c_str(),
                      TerminalText(store.ReadJobValue(jobKey, "LocalFile", "")).c_str());
        break;
      case FinishedCheck::kUnfinished:
        break;
    }
    engine.rows().LoadJob(store, jobKey);
  }

  const bool tty = isatty(STDOUT_FILENO) && !options.verbose && !options.quiet;
  GetListener listener(options, tty, link);
  listener.jobKey = jobKey;
  ProgressLine progress(engine, jobKey, stdout);
  if (tty) listener.progress = &progress;
  engine.SetListener(&listener);

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  if (!engine.StartJob(jobKey)) return Fail(T("Bad schedule time"), kExitFailed);
  if (engine.JobState(jobKey) == kStateWait)
    return Fail("the job cannot start now (its schedule window is closed or no job slot is free)",
                kExitFailed);
  // The new job's first write overlaps its connections' set-up. A job the job file cannot hold
  // would be downloaded for nothing: it stops here, and its partial file is never made before a
  // job file holds it (so no byte of data is taken meanwhile).
  if (recordAfterStart && !engine.FlushJobStore()) {
    const std::string reason = engine.JobFileError();
    engine.StopJob(jobKey);
    loop.RunUntil([&] { return listener.ended; }, std::chrono::seconds(5));
    return Fail(reason, kExitJobFile);
  }

  bool stopping = false;
  std::chrono::steady_clock::time_point stoppedAt;
  std::function<void()> tick = [&] {
    if (gInterrupted && !stopping) {
      stopping = true;
      stoppedAt = std::chrono::steady_clock::now();
      engine.StopJob(jobKey);
    }
    if (tty && !listener.ended) progress.Draw();
    loop.PostDelayed(std::chrono::milliseconds(100), tick);
  };
  loop.Post(tick);
  // A stop ends the program within a second, even if the job's end has not been reported by
  // then (its connections are stopped; the engine waits for their threads as it goes).
  loop.RunUntil([&] {
    return listener.ended || (stopping && std::chrono::steady_clock::now() - stoppedAt >
                                              std::chrono::milliseconds(900));
  });
  // Let the last log lines through, then write the job file.
  loop.RunPending();
  if (tty) progress.Finish();
  const bool flushed = engine.FlushJobStore();

  const std::string localFile = store.ReadJobValue(jobKey, "LocalFile", "");
  const bool complete = store.ReadJobValue(jobKey, "Phase", "0") == "4" && !localFile.empty() &&
                        std::filesystem::exists(localFile) &&
                        !std::filesystem::exists(localFile + ".qvd");
  // Without its job file written, neither "resumes where it stopped" nor "done" is the whole
  // truth: the next run starts from the last state written.
  if (!flushed) {
    std::string reason = engine.JobFileError();
    if (complete) reason += " (" + T("the file itself is complete") + ": " + localFile + ")";
    return Fail(reason, kExitJobFile);
  }
  if (stopping) return Fail(T("Stopped; the job resumes where it stopped"), kExitInterrupted);
  if (complete) {
    if (!options.quiet) std::printf("%s\n", TerminalText(localFile).c_str());
    return kExitDone;
  }
  HaltReason halt = listener.halt;
  if (halt == HaltReason::kNone && listener.endState == kStateDone) halt = HaltReason::kFileError;
  // The log lines of a file error (the file and the system's reason), a line break (the value
  // that holds it) and a refused certificate (the library's reason) say more than the halt's text.
  const bool ownLine = halt == HaltReason::kFileError || halt == HaltReason::kLineBreak ||
                       halt == HaltReason::kCertificateRefused;
  std::string reason = ownLine ? listener.lastError : T(HaltText(halt));
  if (reason.empty() && halt == HaltReason::kFileError)
    reason = T("The finished file could not be given its name") + ": " + localFile;
  if (reason.empty()) reason = T(HaltText(halt));
  if (reason.empty()) reason = listener.lastError;
  if (reason.empty()) reason = T("Download stopped");
  return Fail(reason, ExitStatusFor(halt));
}
