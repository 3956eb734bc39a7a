/*
 * Runs the program's jobs on an event loop. StartJob claims a free job slot, and SpawnWorker
 * starts one HTTP or FTP worker per connection from the job's record. Calls arriving off the loop
 * thread, through JobProgress, SetJobState, Log and the Show methods, post their effects to the
 * loop through PostTask. Load comes first, taking the data folder lock before any file is read.
 * EndShutdown closes the partial files, so it follows BeginShutdown and AllConnectionsFinished
 * reporting true; the destructor still waits for every worker thread.
 */
#include "control/engine.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "control/schedule.h"
#include "control/speedlimit.h"
#include "store/atomicfile.h"
#include "store/cipher.h"
#include "store/jobrecord.h"
#include "store/numbers.h"
#include "store/textforms.h"
#include "store/translation.h"
#include "workers/blocks.h"
#include "workers/completion.h"
#include "workers/environmentproxy.h"
#include "workers/ftpthread.h"
#include "workers/healing.h"
#include "workers/httpthread.h"
#include "workers/jobextras.h"
#include "workers/proxy.h"

namespace halvoreen {
namespace {

// The time-left column of a job fetched on one connection without resume.
constexpr const char* kOneStreamText = "No resume";

// Matches either case of an ASCII letter: 'h' matches 'h' or 'H' (104 - 32 = 72).
bool StartsWithLetter(std::string_view s, char lower) {
  return !s.empty() && (s[0] == lower || s[0] == lower - 32);
}

}  // namespace

Engine::Engine(EventLoop& loop, DataFiles files, int screenWidth)
    : loop_(loop),
      files_(std::move(files)),
      screenWidth_(screenWidth),
      store_(stopAll_),
      rows_(logs_) {
  GlobalCurlInit();
  // listener_ is never null, even before a listener is set.
  listener_ = &nullListener_;
  // These are the default hooks for the minute of day, the speed clock and retry delays; they can
  // be replaced.
  minuteOfDay = [] { return CurrentMinuteOfDay(); };
  speedTickMs = &Engine::TickMs;
  retryDelay = [](int seconds) { return std::chrono::milliseconds(std::chrono::seconds(seconds)); };
  // The writer's first hook syncs the partial files, and its result is posted to JobFileWritten on
  // the loop thread.
  writer_.SetHooks(
      [this] { return SyncPartialFiles(); },
      [this](bool ok, int error) { PostTask([this, ok, error] { JobFileWritten(ok, error); }); });
}

Engine::~Engine() {
  // With stopAll_ set, progress, log entries and state changes still queued are dropped.
  stopAll_ = true;
  for (int p = 0; p < kConnSlots; ++p) {
    slots_.conn(p).ConnStop = true;
    slots_.conn(p).ConnCancelWait = true;
    slots_.conn(p).CancelTransfer();
  }
  // The slot table closes the partial files once no worker is left to write them.
  std::unique_lock lock(workersMutex_);
  // Woken by WorkerThreadEnded each time the count drops.
  workersCv_.wait(lock, [this] { return liveWorkers_.load() == 0; });
  // A requested write happens now, while the data folder is held and the writer's hooks can
  // still reach this engine.
  writer_.WaitIdle(true);
}

std::optional<StartupProblem> Engine::Load(Rows rows) {
  // Before anything is read: a job file loaded by two programs is lost by one of them.
  switch (folderLock_.Acquire(files_.lockFile, program_invocation_short_name)) {
    case DataFolderLock::Outcome::kHeld:
      break;
    case DataFolderLock::Outcome::kBusy:
      // Both failing outcomes mark the store's file protected and return before any file is read.
      store_.ProtectFile();
      return StartupProblem{StartupProblem::kFolderBusy,
                            T("The data folder") + " " + files_.folder + " " + T("is in use by") +
                                " " + folderLock_.holder() + ". " +
                                T("Only one program can use a data folder at a time.")};
    case DataFolderLock::Outcome::kFailed:
      store_.ProtectFile();
      return StartupProblem{StartupProblem::kFolderUnusable,
                            T("Can't lock the data folder") + " " + files_.folder + ": " +
                                std::strerror(folderLock_.error())};
  }
  // Stale temp files of the job, settings and backup files go before any of them is read.
  for (const std::string* file : {&files_.jobFile, &files_.settingsFile, &files_.backupFile})
    RemoveStaleTempFiles(*file);
  ReloadSettings();
  // The language table is loaded, then the language named in the settings file's base option is
  // chosen, kDefaultLanguage when absent.
  ProgramTranslator().Load(files_.languageFile);
  ProgramTranslator().SetCurrentLanguage(
      ReadSetting(files_.settingsFile, kBaseOption, "language", kDefaultLanguage));
  // The message carries errno from the failed load.
  if (!store_.Load(files_.jobFile, rows != Rows::kNone)) {
    return StartupProblem{StartupProblem::kJobFileUnreadable,
                          T("Can't read the job file") + " " + files_.jobFile + ": " +
                              std::strerror(errno) + ". " +
                              T("It is left as it is: make it readable, or move it away, and "
                                "start again.")};
  }
  // Rows are built only for Rows::kAll.
  if (rows == Rows::kAll) rows_.LoadJobList(store_);
  return std::nullopt;
}

// Returns a copy under settingsMutex_, since SpawnWorker also reads settings off the loop thread.
Settings Engine::settings() const {
  std::lock_guard lock(settingsMutex_);
  return settings_;
}

void Engine::ReloadSettings() {
  Settings s = LoadSettings(files_.settingsFile, screenWidth_);
  logs_.SetLogoLinesMax(s.LogoLinesMax);
  autoSaveJob_ = s.AutoSaveJob;
  {
    std::lock_guard lock(settingsMutex_);
    settings_ = std::move(s);
  }
  // Runs after the swap, so the program limit uses the new settings.
  ApplySpeedLimits();
}

int64_t Engine::TickMs() {
  using namespace std::chrono;
  // Adds one, so the tick is at least 1.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

// Returns false only when the job has no schedule window; waiting, done and started jobs all
// return true.
bool Engine::StartJob(const std::string& jobKey) {
  RefreshCommands(jobKey);
  // A job in no slot whose finished file is already in place is marked done without starting.
  if (slots_.SlotOfJob(jobKey) < 0 && SettleFinishedJob(*this, jobKey) == FinishedCheck::kInPlace) {
    rows_.SetJobState(store_, jobKey, kStateDone);
    listener_->RowChanged(jobKey);
    listener_->JobEnded(jobKey, kStateDone, HaltReason::kNone);
    RefreshCommands(jobKey);
    return true;
  }
  const std::string url = JobRecordView(store_, jobKey).Url();
  int loading = 0;
  for (const JobRow& row : rows_.Rows()) loading += row.state == kStateLoading;
  loading = std::min(loading, kJobSlots);
  const auto window = JobScheduleWindow(store_, jobKey);
  if (!window) return false;
  // Too many loading jobs, or a time outside the job's schedule window, puts the job in Wait.
  if (loading >= kJobSlots || !window->Contains(minuteOfDay())) {
    rows_.SetJobState(store_, jobKey, kStateWait);
    listener_->RowChanged(jobKey);
    return true;
  }
  int busy = 0;
  for (int s = 0; s < kJobSlots; ++s) busy += slots_.job(s).SlotBusy;
  int free = -1;
  // A slot is free only when it is not busy and has no live worker, no job and every connection
  // idle. None is sought once MaxJobs slots are busy.
  if (busy < settings().MaxJobs) {
    for (int s = 0; s < kJobSlots && free < 0; ++s) {
      JobSlot& slot = slots_.job(s);
      // A slot whose last run still has termination handlers to run is not free yet.
      bool idle = !slot.SlotBusy && slot.LiveWorkers == 0 && slot.SlotJob().empty();
      for (auto& c : slot.conns) idle = idle && c.ConnIdle;
      if (idle) free = s;
    }
  }
  // The job still holds a slot from a stop not yet finished, so nothing starts and the call
  // reports success.
  if (free >= 0 && slots_.SlotOfJob(jobKey) >= 0) return true;  // its stop has not finished
  if (free < 0) {
    rows_.SetJobState(store_, jobKey, kStateWait);
    listener_->RowChanged(jobKey);
    return true;
  }
  JobSlot& slot = slots_.job(free);
  slot.SlotBusy = true;
  slot.SetSlotJob(jobKey);
  slot.SlotFileSize = 0;
  slot.EndHandled = false;
  slot.SlotAwaitsChecksum = false;
  slot.FirstHalt = HaltReason::kNone;
  rows_.SetJobState(store_, jobKey, kStateLoading);
  listener_->RowChanged(jobKey);
  // All connections start idle and finished; only the first n are reset below, so the rest stay
  // out of this run.
  for (auto& c : slot.conns) {
    c.ConnIdle = true;
    c.ConnFinished = true;
  }
  // An enciphered link gets one connection; otherwise the split applies, clamped to
  // 0..kConnsPerJob. A split of 0 starts no worker, so the job ends at once below.
  const int n = IsEncipheredLink(url)
                    ? 1
                    : std::clamp(IntOr(JobRecordView(store_, jobKey).Text(jobkey::kSplit, "0"), 0),
                                 0, kConnsPerJob);
  for (int k = 0; k < n; ++k) {
    ConnSlot& c = slot.conns[k];
    c.ConnIdle = false;
    c.ConnFinished = false;
    c.ConnJobComplete = false;
    c.ConnStop = false;
    c.ConnFileReady = false;
    c.ConnCancelWait = false;
    c.ConnSizeListing = false;
    c.ConnRestart = false;
    c.ConnHasBlock = true;
    c.ConnZeroCount = 0;
    c.ConnReplySize = 0;
    c.ConnReady = 'F';
    c.ConnStart = 0;
    c.ConnAskedEnd = 0;
    c.ConnEnd = 0;
    c.ConnFilePos = 0;
    // Run counters are reset too, so no figure of a former run carries over.
    c.ResetRunCounters();
  }
  slot.SlotDateListing = false;
  slot.SlotOneStream = false;
  // The time without a byte that ends retries counts from the run's start.
  slot.LastByteMs = SteadyMs();
  speed_[free] = SpeedState{};
  const int logoNum = JobRecordView(store_, jobKey).LogoNum();
  if (logoNum >= 0) logs_.EmptyJobLogs(logoNum, jobKey);
  // Before any worker changes the job's record.
  listener_->JobStarting(jobKey);
  for (int k = 0; k < n; ++k) {
    // Connection k of this slot is worker index free * kConnsPerJob + k; a failed spawn marks it
    // idle and finished.
    if (!SpawnWorker(free * kConnsPerJob + k, jobKey, false)) {
      slot.conns[k].ConnIdle = true;
      slot.conns[k].ConnFinished = true;
    }
  }
  // A job whose connections could all not start ends at once instead of staying "Loading".
  bool anyRunning = false;
  for (auto& c : slot.conns) anyRunning = anyRunning || !c.ConnFinished;
  // No connection started, so the slot is freed and the job is reported stopped.
  if (!anyRunning) {
    slot.SetSlotJob("");
    slot.SlotBusy = false;
    rows_.SetJobState(store_, jobKey, kStateStop);
    listener_->RowChanged(jobKey);
    listener_->JobEnded(jobKey, kStateStop, HaltReason::kNone);
  }
  RefreshCommands(jobKey);
  return true;
}

// Returns false when a numeric key is not a number, when the address is neither HTTP nor FTP, or
// when the worker's Start fails.
bool Engine::SpawnWorker(int p, const std::string& jobKey, bool useRedirect) {
  const int k = p % kConnsPerJob;
  ConnSlot& c = slots_.conn(p);
  c.ConnIdle = false;
  c.ConnFinished = false;
  const JobRecordView rec(store_, jobKey);
  // What an address that is absent reads as.
  constexpr std::string_view kNoAddress = "URL";
  std::string prefix;
  std::string address = rec.Text(ConnKey(jobkey::kUrl, k), kNoAddress);
  // A redirect is used only when one is stored and differs from the address. prefix then selects
  // the redirect's keys for path, server, credentials and port.
  if (useRedirect) {
    const std::string re = rec.Text(ConnKey(jobkey::kRedirectUrl, k), kNoAddress);
    if (re != kNoAddress && re != address) {
      prefix = jobkey::kRedirectPrefix;
      address = re;
    }
  }
  WorkerParams w;
  w.jobLimit = JobLimit(jobKey);
  w.programLimit = programLimit_;
  w.p = p;
  w.jobKey = jobKey;
  w.address = address;
  w.proxy = ChooseProxy(store_, files_.settingsFile, jobKey, k, address);
  w.retryFor = settings().RetryFor;
  {
    std::lock_guard lock(runOptionsMutex_);
    // Run options override the retry time, with negatives becoming 0. For a direct connection
    // only, they may also take a proxy from the environment.
    if (const auto run = runOptions_.find(jobKey); run != runOptions_.end()) {
      if (run->second.options.retryFor) w.retryFor = std::max(*run->second.options.retryFor, 0);
      if (run->second.options.environmentProxies && w.proxy.type == kDirectConnection) {
        if (auto proxy =
                EnvironmentProxy(address, [](const char* name) { return std::getenv(name); }))
          w.proxy = *proxy;
      }
    }
  }
  c.ConnJobComplete = false;
  // ConnCancelWait is left as it is: StartJob clears it for the whole job before the first
  // worker runs, and connection 0 may already have released the waiting connections while the
  // later ones are being created; clearing it here would leave them waiting for ever.
  c.ConnHasBlock = true;
  // The speed figures belong to the loop thread; a replacement worker is spawned elsewhere.
  const int s = p / kConnsPerJob;
  if (loop_.InLoopThread())
    speed_[s] = SpeedState{};
  else
    PostTask([this, s] { speed_[s] = SpeedState{}; });
  const bool ftp = StartsWithLetter(address, 'f');
  // An FTP address goes through the HTTP worker when its proxy calls for it.
  const bool http = StartsWithLetter(address, 'h') || (ftp && FtpGoesThroughHttpWorker(w.proxy));
  auto key = [&](std::string_view name) { return ConnKey(prefix + std::string(name), k); };
  w.serverPath = rec.Text(key(jobkey::kServerPath)) + rec.Text(key(jobkey::kServerFileName));
  w.user = rec.Text(key(jobkey::kUser));
  w.password = rec.Text(key(jobkey::kPassword));
  w.server = rec.Text(key(jobkey::kServer));
  // The port defaults to 80 for the HTTP worker and to 21 otherwise.
  const int defaultPort = http ? 80 : 21;
  w.port = IntOr(rec.Text(key(jobkey::kPort), std::to_string(defaultPort)), defaultPort);
  w.localFile = rec.LocalFile();
  w.jobUrl = rec.Url();
  const Settings settingsNow = settings();
  // The numeric values are read strictly: a value that is not a number makes creation fail.
  auto strict = [&](std::string_view name, int def) -> std::optional<int> {
    auto v = ParseInteger(rec.Text(name, std::to_string(def)));
    // E.g. a Timeout of "9999999999" exceeds INT32_MAX, gives nullopt, and the worker is not
    // created.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
    return static_cast<int>(*v);
  };
  auto timeout = strict(jobkey::kTimeout, settingsNow.Timeout),
       delay = strict(jobkey::kDelay, settingsNow.Delay),
       buffer = strict(jobkey::kBuffer, settingsNow.Buffer);
  if (!timeout || !delay || !buffer) return false;
  w.timeout = *timeout;
  w.delay = *delay;
  // The range of the dialogs' receive buffer boxes: a job file edited by hand cannot make a
  // connection allocate gigabytes.
  w.buffer = std::clamp(*buffer, kMinReceiveBuffer, kMaxReceiveBuffer);
  w.referer = rec.Text(jobkey::kReferer, settingsNow.HttpReferer);
  w.userAgent = rec.Text(jobkey::kUserAgent, settingsNow.HttpUserAgent);
  w.headers = StoredLines(rec.Text(jobkey::kHeaders, ""));
  w.cookies = StoredLines(rec.Text(jobkey::kCookies, ""));
  // HTTP is checked first, so an FTP address with such a proxy takes the HTTP worker.
  if (http) return MyHttpThread::Start(*this, std::move(w));
  if (ftp) return MyFtpthread::Start(*this, std::move(w));
  return false;
}

void Engine::SetJobRunOptions(const std::string& jobKey, JobRunOptions options) {
  {
    std::lock_guard lock(runOptionsMutex_);
    runOptions_[jobKey].options = options;
  }
  // Applies the new rate to the job's limiter at once.
  JobLimit(jobKey);
}

// One limiter exists per job, made on first use and afterwards only given new rates, so workers
// holding it see later changes. E.g. a rateLimit of 0 with a stored 50000 gives 50000.
std::shared_ptr<RateLimiter> Engine::JobLimit(const std::string& jobKey) {
  const int64_t stored = JobRate(store_, jobKey);
  std::lock_guard lock(runOptionsMutex_);
  JobRun& run = runOptions_[jobKey];
  const int64_t rate = run.options.rateLimit > 0 ? run.options.rateLimit : stored;
  if (!run.limit)
    run.limit = std::make_shared<RateLimiter>(rate);
  else if (run.limit->rate() != rate)
    run.limit->SetRate(rate);
  return run.limit;
}

void Engine::JobSpeedLimitChanged(const std::string& jobKey) { JobLimit(jobKey); }

void Engine::ApplySpeedLimits() {
  // The program rate depends on the minute of day; an unchanged rate is not set again.
  const int64_t rate = ProgramRate(settings(), minuteOfDay());
  if (programLimit_->rate() != rate) programLimit_->SetRate(rate);
}

// Pause is set even for a job that holds no slot.
void Engine::StopJob(const std::string& jobKey) {
  const int row = rows_.FindRow(store_, jobKey);
  if (row >= 0) {
    rows_.SetRowText(row, kColBps, "");
    rows_.SetRowText(row, kColTimeLeft, "");
  }
  rows_.SetJobState(store_, jobKey, kStatePause);
  listener_->RowChanged(jobKey);
  RefreshCommands(jobKey);
  const int s = slots_.SlotOfJob(jobKey);
  if (s < 0) return;
  JobSlot& slot = slots_.job(s);
  slot.RecordHalt(HaltReason::kUserStop);
  for (int k = 0; k < kConnsPerJob; ++k) {
    const int p = s * kConnsPerJob + k;
    ConnSlot& c = slot.conns[k];
    // A job whose file is being verified has no connection left running: its first says it.
    if (!c.ConnIdle || (k == 0 && slot.SlotAwaitsChecksum))
      Log("Info", jobKey, p, T("Cancelled by user"));
    // Stop and cancel flags go on every connection, idle ones included.
    c.ConnStop = true;
    c.ConnCancelWait = true;
  }
  // Cut blocked transfers without waiting on the network.
  for (auto& c : slot.conns) c.CancelTransfer();
  // SlotBusy is cleared at once, but the slot keeps the job until its workers end; meanwhile
  // StartJob returns without starting it.
  slot.SlotBusy = false;
}

void Engine::DeleteJobs(const std::vector<std::string>& jobKeys, bool deleteFiles) {
  std::vector<std::string> idle;
  for (const std::string& job : jobKeys) {
    // A running job is stopped first; its record and files go once its workers have ended, so
    // that no worker writes into a deleted job.
    if (slots_.SlotOfJob(job) >= 0) StopJob(job);
    // Logo numbers are released for every job, running or not.
    rows_.ReleaseLogoNum(JobRecordView(store_, job).LogoNum());
    if (slots_.SlotOfJob(job) >= 0) {
      // A job still in a slot after the stop is removed later by RemoveJobWhenEnded.
      RemoveJobWhenEnded(job, deleteFiles);
    } else {
      idle.push_back(job);
    }
  }
  // Rows and records of many jobs go in one pass each.
  rows_.RemoveRows(jobKeys);
  // Idle jobs lose their partial file first, while their records still give its path.
  for (const std::string& job : idle) RemovePartialFile(job, deleteFiles);
  store_.RemoveJobs(idle);
}

void Engine::RemovePartialFile(const std::string& jobKey, bool deleteFile) {
  if (!deleteFile) return;
  const std::string localFile = JobRecordView(store_, jobKey).LocalFile();
  if (!localFile.empty()) unlink(PartialPath(localFile).c_str());
}

void Engine::RemoveJobWhenEnded(const std::string& jobKey, bool deleteFile) {
  // Polls every 100 ms until the slot is freed; during shutdown the job is removed at once.
  if (slots_.SlotOfJob(jobKey) >= 0 && !stopAll_) {
    PostTask([this, jobKey, deleteFile] { RemoveJobWhenEnded(jobKey, deleteFile); },
             std::chrono::milliseconds(100));
    return;
  }
  RemovePartialFile(jobKey, deleteFile);
  store_.RemoveJob(jobKey);
}

void Engine::BeginShutdown() {
  // Iterates a copy of the rows while changing their states; waiting jobs become stopped.
  for (const JobRow& row : std::vector<JobRow>(rows_.Rows()))
    if (row.state == kStateWait) rows_.SetJobState(store_, row.jobKey, kStateStop);
  stopAll_ = true;
  // All stop flags are set before any transfer is cancelled.
  for (int p = 0; p < kConnSlots; ++p) {
    slots_.conn(p).ConnStop = true;
    slots_.conn(p).ConnCancelWait = true;
  }
  for (int p = 0; p < kConnSlots; ++p) slots_.conn(p).CancelTransfer();
}

bool Engine::AllConnectionsFinished() {
  for (int p = 0; p < kConnSlots; ++p)
    if (!slots_.conn(p).ConnFinished) return false;
  // Finished flags are not enough on their own: every worker thread must also have ended.
  return liveWorkers_.load() == 0;
}

bool Engine::EndShutdown() {
  // The flush happens while the partial files are still open, since it syncs them.
  const bool flushed = FlushJobStore();
  for (int s = 0; s < kJobSlots; ++s) slots_.job(s).SlotFile.Close();
  return flushed;
}

bool Engine::FlushJobStore() {
  const bool ok = store_.Flush(files_.jobFile, [this] { return SyncPartialFiles(); });
  // errno is saved across JobFileWritten and restored for the caller.
  const int error = errno;
  if (ok) writer_.Written();
  JobFileWritten(ok, error);
  errno = error;
  return ok;
}

bool Engine::WriteJobFileNow() {
  // On the loop thread the outcome is handled at once; elsewhere it is posted.
  if (loop_.InLoopThread()) return FlushJobStore();
  const bool ok = store_.Flush(files_.jobFile, [this] { return SyncPartialFiles(); });
  const int error = errno;
  if (ok) writer_.Written();
  PostTask([this, ok, error] { JobFileWritten(ok, error); });
  return ok;
}

std::string Engine::JobFileError() const {
  std::lock_guard lock(jobFileErrorMutex_);
  return jobFileError_;
}

bool Engine::SyncPartialFiles() {
  bool ok = true;
  int error = 0;
  for (int s = 0; s < kJobSlots; ++s) {
    // The errno of the first failing sync is kept, and every slot is still synced.
    if (!slots_.job(s).SlotFile.Sync() && ok) {
      ok = false;
      error = errno;
    }
  }
  if (!ok) errno = error;
  return ok;
}

void Engine::JobFileWritten(bool ok, int error) {
  std::string text;
  if (!ok) {
    text = T("Can't write the job file") + " " + files_.jobFile + ": " + std::strerror(error);
  }
  bool changed = false;
  {
    std::lock_guard lock(jobFileErrorMutex_);
    // Only changes between failing and succeeding are logged. Two failures in a row log once, and
    // a success after them logs "written again". The text itself is stored every time.
    changed = jobFileError_.empty() != text.empty();
    jobFileError_ = text;
  }
  if (!changed) return;
  // Told once in every running job; every later flush tries again.
  for (int s = 0; s < kJobSlots; ++s) {
    const std::string job = slots_.job(s).SlotJob();
    if (job.empty()) continue;
    if (ok)
      Log("Info", job, s * kConnsPerJob, T("The job file is written again"));
    else
      Log("Error", job, s * kConnsPerJob, text);
  }
}

int Engine::RowIndexOf(const std::string& jobKey) const { return rows_.FindRow(store_, jobKey); }

const JobRow* Engine::RowOf(const std::string& jobKey) const {
  const int row = RowIndexOf(jobKey);
  return row < 0 ? nullptr : &rows_.Rows()[row];
}

void Engine::SetRowText(const std::string& jobKey, JobColumn column, std::string text) {
  const int row = RowIndexOf(jobKey);
  if (row < 0) return;
  rows_.SetRowText(row, column, std::move(text));
}

int Engine::JobState(const std::string& jobKey) const {
  const JobRow* row = RowOf(jobKey);
  return row ? row->state : -1;
}

// Counts the connections that are not idle in the job's slot; 0 when the job has no slot.
int Engine::LiveConnections(const std::string& jobKey) {
  const int s = slots_.SlotOfJob(jobKey);
  int live = 0;
  if (s >= 0)
    for (auto& c : slots_.job(s).conns) live += !c.ConnIdle;
  return live;
}

SavePacer::TickResult Engine::HistogramTick(int height) {
  const Settings s = settings();
  // The sampling period and bandwidth come from a settings copy taken now.
  return pacer_.Tick(s.Samplingevery, s.Bandwidth, height, thousands_);
}

// The separator is kept for progress texts and also passed to the rows.
void Engine::SetThousandsSeparator(const std::string& separator) {
  thousands_ = separator;
  rows_.SetThousandsSeparator(separator);
}

void Engine::PostTask(std::function<void()> task, std::chrono::milliseconds delay) {
  // Each task holds a weak_ptr to life_, so a task that runs after the engine is gone does
  // nothing.
  auto guarded = [life = std::weak_ptr<int>(life_), task = std::move(task)] {
    if (!life.expired()) task();
  };
  if (delay.count() > 0)
    loop_.PostDelayed(delay, std::move(guarded));
  else
    loop_.Post(std::move(guarded));
}

void Engine::WorkerThreadStarted() { liveWorkers_.fetch_add(1); }

void Engine::WorkerThreadEnded(int, bool) {
  // Holding the mutex keeps this notify from falling between the destructor's check and its wait.
  std::lock_guard lock(workersMutex_);
  liveWorkers_.fetch_sub(1);
  workersCv_.notify_all();
}

void Engine::JobProgress(char kind, const std::string& jobKey, int64_t offset, int64_t count,
                         int p) {
  if (stopAll_) return;
  const int s = p / kConnsPerJob;
  // Events are batched per job slot.
  PendingProgress& pending = pending_[s];
  bool post = false;
  {
    std::lock_guard lock(pending.mutex);
    pending.events.push_back(ProgressEvent{kind, jobKey, offset, count, p});
    // Only the first event of a batch posts a drain, 50 ms later; the rest join the queue.
    if (!pending.posted) pending.posted = post = true;
  }
  // Notifications of one job reach the loop at most about 20 times a second, every one of them.
  if (post) PostTask([this, s] { DrainProgress(s); }, std::chrono::milliseconds(50));
}

void Engine::DrainProgress(int s) {
  std::vector<ProgressEvent> events;
  {
    std::lock_guard lock(pending_[s].mutex);
    // The queue is swapped out under the lock, and posted is reset so the next event posts a new
    // drain.
    events.swap(pending_[s].events);
    pending_[s].posted = false;
  }
  if (stopAll_) return;
  std::string lastJob;
  int row = -1;
  int64_t size = 1, currsize = 0;
  for (const ProgressEvent& e : events) {
    // The row and sizes are looked up once per run of events of one job.
    if (e.jobKey != lastJob) {
      lastJob = e.jobKey;
      row = rows_.FindRow(store_, e.jobKey);
      const JobRecordView rec(store_, e.jobKey);
      size = rec.Size(1);
      currsize = rec.CurrSize();
    }
    // Events of a job with no row are dropped.
    if (row < 0) continue;
    ProgressTexts texts =
        ProgressStep(speed_[s], speedTickMs(), e.count, size, currsize, thousands_);
    // Data of a job whose stop was asked for still arrives while its connections end: its speed
    // and time left stay empty (the stop emptied them) until the job runs again.
    if (rows_.Rows()[row].state != kStateLoading) {
      texts.speed.reset();
      texts.timeLeftText.reset();
    } else if (slots_.job(s).SlotOneStream) {
      texts.timeLeftText =
          T(kOneStreamText) + (texts.timeLeftText ? " " + *texts.timeLeftText : "");
    }
    rows_.ApplyProgress(row, texts);
    // The pacer may ask the writer for a job file write.
    if (pacer_.Received(e.count, autoSaveJob_)) writer_.Request();
    listener_->BytesReceived(e.count);
    // Each event's kind, offset and count become one block map step for the listener.
    const BlockMapStep step = MakeBlockMapStep(std::string(1, e.kind), e.offset, e.count);
    listener_->BlockMapStep(e.jobKey, step.name, step.endMark);
  }
  // One RowChanged is sent per drain, for the last job seen.
  if (!lastJob.empty()) listener_->RowChanged(lastJob);
}

void Engine::SetJobState(const std::string& jobKey, int state, HaltReason reason) {
  if (stopAll_) return;
  // stopAll_ is checked again when the posted task runs.
  auto apply = [this, jobKey, state, reason] {
    if (stopAll_) return;
    rows_.SetJobState(store_, jobKey, state);
    listener_->RowChanged(jobKey);
    // Only Stop and Done count as ended for the listener.
    if (state == kStateStop || state == kStateDone) listener_->JobEnded(jobKey, state, reason);
  };
  // On the loop thread at once, so that a command refresh that follows sees the new state.
  if (loop_.InLoopThread())
    apply();
  else
    PostTask(std::move(apply));
}

void Engine::Log(std::string_view level, const std::string& jobKey, int p, std::string text) {
  // Passwords never travel further than this, in any form the protocols carry them.
  LogEntry entry{std::string(level), jobKey, p, MaskLogText(text), NowText()};
  // Entries refused by AcceptForPosting never reach the loop.
  if (!LogStore::AcceptForPosting(entry)) return;
  PostTask([this, entry = std::move(entry)] {
    if (stopAll_) return;
    logs_.HandleEntry(entry, JobStoreLogLookup(store_));
    listener_->LogStored(entry);
  });
}

void Engine::ShowJobSize(const std::string& jobKey, int64_t size) {
  PostTask([this, jobKey, size] {
    const int row = rows_.FindRow(store_, jobKey);
    if (row < 0) return;
    // A new size resets the ratio column to "0%".
    rows_.SetRowText(row, kColSize, ThousandsText(size, thousands_));
    rows_.SetRowText(row, kColRatio, "0%");
    listener_->RowChanged(jobKey);
  });
}

void Engine::OneStreamStarted(const std::string& jobKey) {
  auto mark = [this, jobKey] {
    SetRowText(jobKey, kColTimeLeft, T(kOneStreamText));
    listener_->RowChanged(jobKey);
  };
  if (loop_.InLoopThread())
    mark();
  else
    PostTask(mark);
}

void Engine::ShowVerifying(const std::string& jobKey, int percent) {
  PostTask([this, jobKey, percent] {
    // A stop asked for meanwhile emptied the column: it stays so.
    const JobRow* row = RowOf(jobKey);
    if (!row || row->state != kStateLoading) return;
    SetRowText(jobKey, kColBps, "");
    SetRowText(jobKey, kColTimeLeft, T("Verifying") + " " + std::to_string(percent) + "%");
    listener_->RowChanged(jobKey);
  });
}

void Engine::BlockMapNew(const std::string& jobKey) {
  PostTask([this, jobKey] { listener_->BlockMapNew(jobKey); });
}

void Engine::RetryWaiting(const std::string& jobKey, int, int seconds) {
  PostTask([this, jobKey, seconds] {
    const int row = rows_.FindRow(store_, jobKey);
    // Only a row still Loading shows the countdown; a stopped job keeps its empty columns.
    if (row < 0 || rows_.Rows()[row].state != kStateLoading) return;
    rows_.SetRowText(row, kColTimeLeft, FormatMessage(T("Retrying in %d s"), "", seconds));
    rows_.SetRowText(row, kColBps, "");
    listener_->RowChanged(jobKey);
  });
}

void Engine::RefreshCommands(const std::string& jobKey) {
  // On the loop thread the listener is called directly; otherwise the refresh is posted.
  if (loop_.InLoopThread()) {
    listener_->RefreshCommands(jobKey);
    return;
  }
  PostTask([this, jobKey] { listener_->RefreshCommands(jobKey); });
}

}  // namespace halvoreen
