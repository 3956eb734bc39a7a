#pragma once
// The download engine: the program-wide tables (settings, job store, slot table, job rows, log
// store) in one place, the job controller (start, stop, delete), the host of the workers and the
// notifications they send to the views. Operations marked "loop" run on the event-loop thread
// only.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/enginelistener.h"
#include "control/eventloop.h"
#include "control/jobfilewriter.h"
#include "store/datafolder.h"
#include "store/datafolderlock.h"
#include "store/jobstate.h"
#include "store/jobstore.h"
#include "store/settings.h"
#include "views/jobrows.h"
#include "views/logstore.h"
#include "views/progressmath.h"
#include "views/savepacer.h"
#include "workers/ratelimiter.h"
#include "workers/slots.h"
#include "workers/workerhost.h"
#include "zip/ziprepair.h"

namespace halvoreen {

// One progress notification of a worker: kind "B", "E" or "F".
struct ProgressEvent {
  char kind;
  std::string jobKey;
  int64_t offset;
  int64_t count;
  int p;
};

// Why the engine cannot use its data folder; the program says so and ends, nothing written.
struct StartupProblem {
  enum Kind {
    kJobFileUnreadable,  // the job file exists but cannot be read
    kFolderBusy,         // another program uses the data folder
    kFolderUnusable,     // the data folder's lock cannot be taken
  };
  Kind kind;
  std::string text;  // names the file or folder, the reason, and what holds it
};

class Engine : public WorkerHost {
 public:
  Engine(EventLoop& loop, DataFiles files, int screenWidth = 1024);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Takes the data folder (one program at a time), removes temporary files that a killed run
  // left, loads the settings, the language file and the job file, and with kAll builds the job
  // rows. A front end that builds them later (the desktop at its first show) passes kLater, one
  // that builds them only for the jobs it works on (halvoreen-get) kNone. Loop. On a problem the
  // job file is never written by this engine.
  enum class Rows { kAll, kLater, kNone };
  std::optional<StartupProblem> Load(Rows rows = Rows::kAll);
  void SetListener(EngineListener* listener) { listener_ = listener; }

  EventLoop& loop() { return loop_; }
  JobStore& store() override { return store_; }
  SlotTable& slots() override { return slots_; }
  const DataFiles& files() const { return files_; }
  Settings settings() const;
  void ReloadSettings();
  const std::atomic<bool>& StopAll() const override { return stopAll_; }
  JobRows& rows() { return rows_; }
  LogStore& logs() { return logs_; }

  // Questions of the front ends. Loop. The row of a job (nullptr when it has none; valid until
  // the rows change), its state (-1 without a row), its connections that are not idle.
  const JobRow* RowOf(const std::string& jobKey) const;
  int RowIndexOf(const std::string& jobKey) const;
  int JobState(const std::string& jobKey) const;
  // Sets a column text of the job's row (nothing without a row); the job list repaints it.
  void SetRowText(const std::string& jobKey, JobColumn column, std::string text);
  int LiveConnections(const std::string& jobKey);

  // What a front end gives a job for this program's runs of it (none of it is stored): a limit
  // in bytes per second for the job as a whole (0: none), and whether its connections that would
  // go direct take the proxy that the environment names (EnvironmentProxy). Applies to the
  // connections created from now on. Any thread.
  struct JobRunOptions {
    int64_t rateLimit = 0;
    bool environmentProxies = false;
    // Overrides the RetryFor setting for the job's run (seconds).
    std::optional<int> retryFor;
  };
  void SetJobRunOptions(const std::string& jobKey, JobRunOptions options);
  // The speed limits: the program's follows the settings and the minute of the day
  // (ReloadSettings and the scheduler's tick apply it), a job's follows its record's MaxSpeed
  // unless its run options give one. A change reaches the running connections at once.
  void ApplySpeedLimits();
  void JobSpeedLimitChanged(const std::string& jobKey);
  int64_t programRate() const { return programLimit_->rate(); }

  // Job controller. Loop. StartJob is false when the job's schedule times cannot be read
  // (nothing changed then).
  bool StartJob(const std::string& jobKey);
  void StopJob(const std::string& jobKey);
  // Stops running jobs first, then removes the jobs (and their partial files when asked).
  void DeleteJobs(const std::vector<std::string>& jobKeys, bool deleteFiles);
  // Creates a fresh worker for connection p of a running job (redirect keys honoured when
  // useRedirect). False when no worker could be created.
  bool SpawnWorker(int p, const std::string& jobKey, bool useRedirect = true) override;
  // Shutdown: waiting jobs back to "Stop", StopAll, every connection stopped, wait for the
  // workers (running loop tasks meanwhile is the caller's business: see WaitForWorkers), flush.
  void BeginShutdown();
  bool AllConnectionsFinished();
  // The end of shutdown, once every connection has finished: the job file written, the partial
  // files closed. False when the job file could not be written.
  bool EndShutdown();
  // Writes the job file now (the partial files synced first). False, with the reason in
  // JobFileError(), when it could not be written. Loop.
  bool FlushJobStore();
  // Zip repair of a finished job (engine_zip.cpp). Loop. The damaged ranges become blocks 0, 1,
  // ..., the file its partial name, the row "Stop" with its ratio, the map is drawn again, and
  // the job file is written. Nothing changes when the job is not finished or running, or when the
  // file cannot be renamed.
  ZipRepairOutcome ApplyZipRepair(const std::string& jobKey, const std::vector<ZipDamage>& damaged);
  // The last failure to write the job file, as shown to the user; empty when the last write
  // worked.
  std::string JobFileError() const;
  JobFileWriter& jobFileWriter() { return writer_; }
  int LiveWorkers() const { return liveWorkers_.load(); }
  // The histogram tick: the bytes counted since the last tick (the same counts that pace the
  // job-file flush) become a bar height and the status text. Loop.
  SavePacer::TickResult HistogramTick(int height = 24);
  // The thousands separator of every figure the engine formats for the views (job rows, speed,
  // the histogram's status text): the front end's locale. "," until set. Loop.
  void SetThousandsSeparator(const std::string& separator);
  const std::string& thousandsSeparator() const { return thousands_; }

  // Notifications from any thread.
  void JobProgress(char kind, const std::string& jobKey, int64_t offset, int64_t count,
                   int p) override;
  void SetJobState(const std::string& jobKey, int state,
                   HaltReason reason = HaltReason::kNone) override;
  void Log(std::string_view level, const std::string& jobKey, int p, std::string text) override;
  void ShowJobSize(const std::string& jobKey, int64_t size) override;
  void BlockMapNew(const std::string& jobKey) override;
  void OneStreamStarted(const std::string& jobKey) override;
  void ShowVerifying(const std::string& jobKey, int percent) override;
  void RefreshCommands(const std::string& jobKey) override;
  void RetryWaiting(const std::string& jobKey, int p, int seconds) override;
  bool WriteJobFileNow() override;
  // The job key of the job running in connection p's slot.
  std::string JobKeyOf(int p) { return slots_.jobOf(p).SlotJob(); }

  // Runs task on the event loop after delay, unless the engine is gone by then. Any thread.
  void PostTask(std::function<void()> task,
                std::chrono::milliseconds delay = std::chrono::milliseconds(0)) override;
  bool InLoopThread() const override { return loop_.InLoopThread(); }

  // Worker bookkeeping (worker threads).
  void WorkerThreadStarted() override;
  void WorkerThreadEnded(int p, bool replaced) override;
  std::chrono::milliseconds RetryDelay(int seconds) const override { return retryDelay(seconds); }
  // Milliseconds of a monotonic clock (speed figures).
  static int64_t TickMs();
  // The engine's clocks, which tests replace: the minute of the day of the schedule windows and
  // the tick of the speed figures (TickMs), read on the loop; how long a retry delay of so many
  // seconds lasts, read by the workers (so set before any job runs).
  std::function<int()> minuteOfDay;
  std::function<int64_t()> speedTickMs;
  std::function<std::chrono::milliseconds(int seconds)> retryDelay;

 private:
  struct PendingProgress {
    std::mutex mutex;
    std::vector<ProgressEvent> events;
    bool posted = false;
  };
  void DrainProgress(int s);
  // Puts the data of every open partial file on the disk; false (errno set) when one fails.
  bool SyncPartialFiles();
  // The outcome of a job-file write: a failure is logged in every running job once, until a
  // write works again. Loop.
  void JobFileWritten(bool ok, int error);
  void ApplyProgress(int s, const ProgressEvent& e);
  void RemoveJobWhenEnded(const std::string& jobKey, bool deleteFile);
  void RemovePartialFile(const std::string& jobKey, bool deleteFile);

  EventLoop& loop_;
  DataFiles files_;
  int screenWidth_;
  std::atomic<bool> stopAll_{false};
  mutable std::mutex settingsMutex_;
  Settings settings_;
  // Held from Load to the end, past the last write of the job file (members go in reverse).
  DataFolderLock folderLock_;
  mutable std::mutex jobFileErrorMutex_;
  std::string jobFileError_;
  JobStore store_;
  SlotTable slots_;
  JobRows rows_;
  LogStore logs_;
  SavePacer pacer_;
  // The paced flushes write on their own thread; the final flush (FlushJobStore) waits.
  JobFileWriter writer_{store_, files_.jobFile};
  EngineListener* listener_ = nullptr;
  EngineListener nullListener_;
  std::array<PendingProgress, kJobSlots> pending_;
  std::array<SpeedState, kJobSlots> speed_{};
  std::string thousands_ = ",";
  std::atomic<int> autoSaveJob_{512};
  std::atomic<int> liveWorkers_{0};
  // Tasks posted to the loop hold a weak reference: they do nothing once the engine is gone.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::mutex workersMutex_;
  std::condition_variable workersCv_;
  struct JobRun {
    JobRunOptions options;
    std::shared_ptr<RateLimiter> limit;  // shared by the job's connections
  };
  // The job's limiter, made when first asked for, at the rate that holds for it now. Any thread.
  std::shared_ptr<RateLimiter> JobLimit(const std::string& jobKey);
  // Shared by every connection of the program; at rate 0 it never holds one back.
  const std::shared_ptr<RateLimiter> programLimit_ = std::make_shared<RateLimiter>(0);
  std::mutex runOptionsMutex_;
  std::map<std::string, JobRun> runOptions_;
};

}  // namespace halvoreen
