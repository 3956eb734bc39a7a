#include "workers/blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "store/address.h"
#include "store/inidocument.h"
#include "store/jobaddress.h"
#include "store/jobrecord.h"
#include "store/jobstate.h"
#include "store/jobstore.h"
#include "store/numbers.h"
#include "store/textforms.h"
#include "store/translation.h"
#include "workers/blocklayout.h"
#include "workers/checksumrun.h"
#include "workers/fileowner.h"
#include "workers/partialfile.h"
#include "workers/slots.h"
#include "workers/targetname.h"
#include "workers/workerhost.h"

namespace halvoreen {
namespace {

// "0" rather than the empty text of ThousandsText.
std::string Bytes(int64_t n) { return n == 0 ? std::string("0") : ThousandsText(n); }

std::string FolderOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? std::string("/") : parent;
}

// True when the file system holding path has room for needed more bytes; else says why.
bool RoomFor(const std::string& path, int64_t needed, std::string& why) {
  const std::string folder = FolderOf(path);
  const auto free = FreeSpaceIn(folder);
  if (!free || needed <= *free) return true;
  why = T("Not enough free space for the file") + ": " + Bytes(needed) + " " + T("bytes needed") +
        ", " + Bytes(*free) + " " + T("bytes free in") + " " + folder;
  return false;
}

// The reason a job halts instead of writing into a partial file it did not make.
std::string NotOwnPartialFile(const std::string& path) {
  return T("The partial file") + " " + path + " " +
         T("was not made by this job (another job or program downloads into it); it is left "
           "untouched");
}

// Makes the partial file of a job's fresh start, exclusively: a file of that name is never
// written, since this job did not make it. A job without a target is named after the server's
// file; a target whose name a finished file or another stored job has is given up for the next
// free name (said in the log). The new file's identity goes into the record and the job file is
// written before the file takes its name, so that a job killed at any moment knows its file (or
// has none). -1 when it could not be made (why says why); localFile is the target then in use.
int NewPartialFile(WorkerHost& host, JobRecord& rec, int p, std::string& localFile,
                   std::string& why) {
  const std::string& job = rec.key();
  JobStore& store = host.store();
  // Until the file is made the job has none of its own: no file found at its name later is
  // taken for its own.
  NoteOwnFile(store, job, kNoOwnFile);
  std::string folder, name;
  const bool unnamed = TrimBlanks(localFile).empty();
  bool choose = true;
  if (unnamed) {
    std::string server = rec.Text(AddressKeyName(AddressKey::kFileName, 0, true));
    if (TrimBlanks(server).empty()) server = rec.Text(AddressKeyName(AddressKey::kFileName, 0));
    name = SafeFileName(PercentDecode(server));
    folder = rec.Text(jobkey::kLocalPath);
  } else {
    const size_t slash = localFile.rfind('/');
    folder = localFile.substr(0, slash == std::string::npos ? 0 : slash + 1);
    name = localFile.substr(folder.size());
    // A partial file of the job's name that is not its own halts it (below); a finished file or
    // another job's target only takes the name away.
    struct stat st {};
    choose = lstat(localFile.c_str(), &st) == 0 ||
             store.OtherJobHasValue(jobkey::kLocalFile, localFile, job);
  }
  // A target folder that went missing is made again rather than failing for ever.
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // The record learns the target and its file before the file has the name.
  std::string target = localFile;
  // A job that no job file holds yet is not downloaded while none can be written: nothing would
  // know of its data.
  bool recorded = true;
  auto known = [&](int fd) {
    if (unnamed || target != localFile) {
      rec.SetText(jobkey::kLocalFileName, target.substr(folder.size()));
      rec.SetText(jobkey::kLocalFile, target);
    }
    NoteOwnFile(store, job, FileIdentity(fd));
    recorded = host.WriteJobFileNow() || store.Recorded(job);
  };
  auto unrecorded = [&](int fd) {
    close(fd);
    unlink(PartialPath(target).c_str());
    why = T("The job file cannot hold the job; nothing is downloaded");
    return -1;
  };
  auto cannot = [&] {
    why = T("Can't create the partial file") + " " + PartialPath(target) + ": " + why;
    return -1;
  };
  int fd = -1;
  if (!choose) {
    fd = MakePartialFile(PartialPath(target), known, why);
    if (fd < 0 && errno == EEXIST) {
      why = NotOwnPartialFile(PartialPath(target));
      return -1;
    }
    if (fd < 0) return cannot();
    if (!recorded) return unrecorded(fd);
  } else {
    for (int n = 0; n <= kNumberedNames && fd < 0; ++n) {
      target = folder + NumberedFileName(name, n);
      if (TargetTaken(store, target, job)) continue;
      fd = MakePartialFile(PartialPath(target), known, why);
      if (fd < 0 && errno == EEXIST) continue;  // made by another meanwhile
      if (fd < 0) return cannot();
      // A finished file that took the name meanwhile keeps it.
      if (struct stat st{}; lstat(target.c_str(), &st) == 0) {
        close(fd);
        unlink(PartialPath(target).c_str());
        fd = -1;
      }
    }
    if (fd < 0) {
      why = T("No free name for the file in") + " " + folder + ": " + name;
      return -1;
    }
    if (!recorded) return unrecorded(fd);
    if (target != folder + name)
      host.Log("Warning", job, p,
               folder + name + " " + T("is taken; the file is saved as") + " " + target);
  }
  localFile = target;
  return fd;
}

// Gives the new partial file of a job's first run its full length. The log lines keep the form
// of a file filled chunk by chunk. -1 when it could not be done (why says why) or a stop came.
int AllocateNewPartialFile(WorkerHost& host, const std::string& job, int p, int fd,
                           const std::string& path, int64_t size, const std::function<bool()>& stop,
                           std::string& why) {
  auto discard = [&] {
    // Nothing of value is in it yet: the space goes back at once.
    if (ftruncate(fd, 0) == 0) unlink(path.c_str());
    close(fd);
    return -1;
  };
  if (!RoomFor(path, size, why)) return discard();
  constexpr int64_t kChunk = 1 << 20;
  bool chunkLogged = size < kChunk;
  auto logChunk = [&](int64_t done) {
    if (chunkLogged || done < kChunk) return;
    chunkLogged = true;
    host.Log("Info", job, p, T("Create File...") + ThousandsText(kChunk));
  };
  switch (AllocateRange(fd, 0, size, stop, logChunk)) {
    case AllocateOutcome::kDone:
      break;
    case AllocateOutcome::kStopped:
      // Kept as far as it got: the next run allocates the rest.
      close(fd);
      return -1;
    case AllocateOutcome::kFailed:
      why = T("Can't create the partial file") + " " + path + ": " + std::strerror(errno);
      return discard();
  }
  logChunk(size);
  host.Log(size >= kChunk ? "DInfo" : "Info", job, p, T("Create File...") + ThousandsText(size));
  return fd;
}

// Opens the partial file of a resumed job. A file shorter than the job's size lost its end (a
// crash, a full disk, a hand): what the blocks count beyond its length is fetched again, and the
// missing part is allocated anew. -1 when it cannot be used (why says why) or a stop came.
int ReopenPartialFile(WorkerHost& host, JobRecord& rec, int p, const std::string& path,
                      int64_t size, const std::function<bool()>& stop, std::string& why) {
  const std::string& job = rec.key();
  const int fd = OpenPartialFile(path, false, why);
  if (fd < 0) {
    why = T("Can't open the partial file") + " " + path + ": " + why;
    return -1;
  }
  const std::string identity = FileIdentity(fd);
  switch (OwnerOf(host.store(), job, identity)) {
    case FileOwner::kThisJob:
      break;
    case FileOwner::kUnproven:
      // A record of an older version: its file from now on.
      NoteOwnFile(host.store(), job, identity);
      break;
    case FileOwner::kOther:
      close(fd);
      why = NotOwnPartialFile(path);
      return -1;
  }
  auto fail = [&] {
    why = T("Can't write the partial file") + " " + path + ": " + std::strerror(errno);
    close(fd);
    return -1;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail();
  const int64_t length = st.st_size;
  if (length > size && ftruncate(fd, size) != 0) return fail();
  if (length >= size) return fd;
  BlockList blocks = rec.Blocks();
  const std::vector<int> cut = TrimBlocksToLength(blocks, length);
  for (int k : cut) rec.SetBlock(k, *blocks[k]);
  rec.SetCurrSize(JobTotal(size, blocks));
  // (A file whose allocation a stop cut short lost nothing: it is just allocated further.)
  if (!cut.empty()) {
    host.Log("Error", job, p,
             T("The partial file is shorter than the job") + ": " + Bytes(length) + " " + T("of") +
                 " " + Bytes(size) + " " + T("bytes; the rest is fetched again"));
  }
  if (!RoomFor(path, size - length, why)) {
    close(fd);
    return -1;
  }
  const AllocateOutcome outcome = AllocateRange(fd, length, size, stop, nullptr);
  if (outcome == AllocateOutcome::kDone) return fd;
  if (outcome == AllocateOutcome::kFailed) return fail();
  close(fd);
  return -1;
}

const char* FaultText(BlockFault fault) {
  switch (fault) {
    case BlockFault::kUnreadable:
      return "a value is missing or not a number";
    case BlockFault::kNegative:
      return "a negative number";
    case BlockFault::kBeginsAfterEnd:
      return "it begins after its end";
    case BlockFault::kPastFileEnd:
      return "it reaches past the file's end";
    case BlockFault::kCountTooLarge:
      return "it counts more bytes than it holds";
    case BlockFault::kOverlaps:
      return "it overlaps another block";
  }
  return "";
}

void WriteBlocks(WorkerHost& host, JobRecord& rec, const BlockList& blocks, int64_t size) {
  for (int k = 0; k < kBlocksPerJob; ++k)
    if (blocks[k]) rec.SetBlock(k, *blocks[k]);
  rec.SetCurrSize(JobTotal(size, blocks));
  host.BlockMapNew(rec.key());
}

// A job file edited by hand, damaged, or written by another program can claim anything: before a
// run resumes the recorded blocks, those that cannot be true are made to count nothing.
void DistrustImpossibleBlocks(WorkerHost& host, JobRecord& rec, int p, int64_t size) {
  BlockList blocks = rec.Blocks();
  std::array<bool, kBlocksPerJob> unreadable{};
  for (int k = 0; k < kBlocksPerJob; ++k) {
    if (!blocks[k]) continue;
    for (const std::string_view name : {jobkey::kCurrSize, jobkey::kBeginPos, jobkey::kEndPos})
      unreadable[k] = unreadable[k] || !ParseInteger(rec.Text(ConnKey(name, k)));
  }
  const BlockCheck check = CheckBlocks(blocks, unreadable, size);
  if (check.untrusted.empty()) return;
  for (const UntrustedBlock& u : check.untrusted) {
    host.Log("Warning", rec.key(), p,
             FormatMessage(T("Block %d of the job's record cannot be true"), "", u.k) + " (" +
                 T(FaultText(u.fault)) + ")" +
                 (check.startOver ? "" : "; " + T("it is fetched again from its begin")));
  }
  if (check.startOver)
    host.Log("Warning", rec.key(), p,
             T("The job's record of its blocks cannot be used, the download starts again"));
  WriteBlocks(host, rec, blocks, size);
}

// A job without a size has no file yet: blocks its record holds are dropped (logged when they
// counted bytes).
void ResetRecordedBlocks(WorkerHost& host, JobRecord& rec, int p, int64_t size) {
  BlockList blocks = rec.Blocks();
  bool any = false, counted = false;
  for (const auto& b : blocks) {
    any = any || b.has_value();
    counted = counted || (b && b->done != 0);
  }
  if (!any) return;
  if (counted)
    host.Log("Warning", rec.key(), p,
             T("The job's record of its blocks cannot be used, the download starts again"));
  StartBlocksOver(blocks, size);
  WriteBlocks(host, rec, blocks, size);
}

}  // namespace

int64_t JobTotal(WorkerHost& host, const std::string& jobKey) {
  const JobRecord rec(host.store(), jobKey);
  return JobTotal(rec.Size(0), rec.Blocks());
}

void AssignBlock(WorkerHost& host, int p, int64_t B) {
  const int s = p / kConnsPerJob, k = p % kConnsPerJob;
  JobSlot& slot = host.slots().job(s);
  ConnSlot& me = slot.conns[k];
  JobRecord rec(host.store(), slot.SlotJob());
  std::lock_guard lock(slot.JobLock);
  try {
    const BlockChoice choice = ChooseBlock(
        rec.Blocks(), k, B, slot.SlotFileSize,
        [&slot](int d) { return slot.conns[d].ConnIdle.load(); },
        [&slot](int d) { return slot.conns[d].ConnAskedEnd.load(); });
    switch (choice.kind) {
      case BlockChoice::kNone:
        break;
      case BlockChoice::kContinue:
      case BlockChoice::kFirst:
        if (choice.kind == BlockChoice::kFirst) rec.SetBlock(0, choice.block);
        me.ConnStart = choice.block.begin;
        me.ConnEnd = choice.block.end;
        me.ConnHasBlock = true;
        break;
      case BlockChoice::kTakeOver:
      case BlockChoice::kSplit:
        me.ConnStart = choice.block.begin;
        slot.conns[choice.from].ConnEnd = choice.block.begin;
        me.ConnEnd = choice.block.end;
        rec.SetBlock(k, choice.block);
        rec.SetInteger(ConnKey(jobkey::kEndPos, choice.from), choice.block.begin);
        me.ConnHasBlock = true;
        break;
    }
    me.ConnStart = me.ConnStart + rec.BlockDone(k);
    me.ConnBuffer.clear();
    me.ConnFilePos = me.ConnStart.load();
  } catch (...) {
    me.ConnRestart = true;
  }
}

void MarkFileReady(WorkerHost& host, int p) {
  host.slots().conn(p).ConnReady = 'T';
  host.slots().jobOf(p).NotifyReady();
}

bool PreparePartialFile(WorkerHost& host, int p, int64_t size, const std::string& fileDate,
                        bool markReady) {
  JobSlot& slot = host.slots().jobOf(p);
  ConnSlot& me = host.slots().conn(p);
  const std::string job = slot.SlotJob();
  JobRecord rec(host.store(), job);
  slot.SlotFileSize = size;
  me.ConnFileReady = true;
  std::string localFile = rec.LocalFile();
  bool fresh = !rec.SizeKnown();
  if (!fresh) DistrustImpossibleBlocks(host, rec, p, size);
  if (fresh) {
    // The partial file is made anew: whatever blocks the record holds count nothing.
    ResetRecordedBlocks(host, rec, p, size);
    rec.SetText(jobkey::kFileDate, fileDate);
    rec.SetSize(size);
    rec.SetCurrSize(0);
    host.BlockMapNew(job);
    host.ShowJobSize(job, size);
  } else if (struct stat st{}; lstat(PartialPath(localFile).c_str(), &st) != 0 && errno == ENOENT) {
    // The partial file is gone although blocks are recorded: its data cannot be trusted, so the
    // download starts over instead of completing a file full of zeros.
    host.Log("Error", job, p, T("Partial file missing, download starts again"));
    for (int k = 0; k < kConnsPerJob; ++k) {
      if (!rec.Block(k)) continue;
      rec.SetBlock(k, BlockRange{k == 0 ? 0 : size, 0, size});
    }
    rec.SetCurrSize(0);
    fresh = true;
  }
  auto stop = [&] { return me.ConnStop.load() || host.StopAll().load(); };
  int fd = -1;
  std::string why;
  if (fresh) {
    fd = NewPartialFile(host, rec, p, localFile, why);
    if (fd >= 0)
      fd = AllocateNewPartialFile(host, job, p, fd, PartialPath(localFile), size, stop, why);
  } else {
    fd = ReopenPartialFile(host, rec, p, PartialPath(localFile), size, stop, why);
  }
  if (fd < 0) {
    me.ConnFileReady = false;
    // A stop during the allocation is no failure; anything else halts the job (the caller),
    // the reason last so that it is the one a front end shows.
    if (!why.empty()) {
      host.Log("Error", job, p, T("Create File...") + T("Error"));
      host.Log("Error", job, p, why);
    }
    return false;
  }
  slot.SlotFile.Reset(fd);
  if (markReady) MarkFileReady(host, p);
  return true;
}

void HaltJobOnWriteError(WorkerHost& host, int p, int error) {
  JobSlot& slot = host.slots().jobOf(p);
  const std::string job = slot.SlotJob();
  const std::string path = PartialPath(JobRecordView(host.store(), job).LocalFile());
  slot.RecordHalt(HaltReason::kFileError);
  host.Log("Error", job, p,
           T("Can't write the partial file") + " " + path + ": " + std::strerror(error));
  host.Log("Info", job, p, T(HaltText(HaltReason::kFileError)));
  // Every connection would run into the same wall.
  StopJobConnections(host, p);
}

void StopJobConnections(WorkerHost& host, int p) {
  JobSlot& slot = host.slots().jobOf(p);
  for (int k = 0; k < kConnsPerJob; ++k) {
    ConnSlot& c = slot.conns[k];
    c.ConnStop = true;
    c.ConnCancelWait = true;
    if (k != p % kConnsPerJob) c.CancelTransfer();
  }
}

bool EndIteration(WorkerHost& host, int p, bool fromLoop, WorkerHooks& hooks) {
  JobSlot& slot = host.slots().jobOf(p);
  ConnSlot& me = host.slots().conn(p);
  const std::string job = slot.SlotJob();
  JobRecord rec(host.store(), job);
  {
    // Counted and stored in one step with respect to the connections' flushes: a total counted
    // before another connection's last flush must not overwrite the complete one it stored.
    std::lock_guard lock(slot.JobLock);
    rec.SetCurrSize(JobTotal(host, job));
  }
  host.JobProgress('E', job, 0, 0, p);
  if (rec.Complete()) me.ConnJobComplete = true;
  if (!me.ConnRestart && !me.ConnJobComplete && me.ConnHasBlock && !me.ConnStop) return true;

  hooks.ResetNetwork();
  if (me.ConnStop) host.Log("Info", job, p, T("Stop downloading job"));
  me.ConnClosed = true;
  if (!me.ConnRestart || me.ConnStop) me.ConnIdle = true;
  bool allIdle = true;
  for (auto& c : slot.conns) allIdle = allIdle && c.ConnIdle;
  if (allIdle && rec.Complete()) {
    host.JobProgress('F', job, 0, 0, p);
    hooks.jobState = kStateDone;
    // A file with a checksum to meet is finished only once it met it (the end of the job).
    if (ExpectedChecksum(rec))
      slot.SlotAwaitsChecksum = true;
    else
      rec.SetPhase(kStateDone);
  }
  me.ConnBuffer = {};
  if (me.ConnStop) {
    me.ConnRestart = false;
    return !fromLoop;
  }
  if (me.ConnRestart) {
    me.ConnRestart = false;
    const std::string text = T("Connection") + " " + T("Type") + " " + std::to_string(p) + " " +
                             T("Error occurs when receiving data");
    host.Log("Info", job, p, text);
    if (!host.SpawnWorker(p, job)) {
      host.Log("Info", job, p, text);
      me.ConnIdle = true;
    }
    return false;
  }
  return true;
}

void JobEndCheck(WorkerHost& host, int p, WorkerHooks& hooks) {
  const int s = p / kConnsPerJob;
  JobSlot& slot = host.slots().job(s);
  ConnSlot& me = host.slots().conn(p);
  if (!me.ConnJobComplete && me.ConnHasBlock && !me.ConnStop) return;
  me.ConnFinished = true;
  slot.NotifyReady();
  bool allFinished = true, allStopped = true;
  for (auto& c : slot.conns) {
    allFinished = allFinished && c.ConnFinished;
    allStopped = allStopped && c.ConnStop;
  }
  if (!allFinished) return;
  // Once per run.
  if (slot.EndHandled.exchange(true)) return;
  const std::string job = slot.SlotJob();
  if (job.empty()) return;
  const JobRecord rec(host.store(), job);
  if (!rec.Finished() && (hooks.jobState == kStateDone || slot.SlotAwaitsChecksum)) {
    if (const auto sum = ExpectedChecksum(rec)) {
      // The file is read whole: on a thread of its own, whichever thread ended the job.
      VerifyThenEndJob(host, p, *sum, allStopped);
      return;
    }
  }
  EndJob(host, p, hooks.jobState == kStateDone || rec.Finished(), allStopped);
}

void EndJob(WorkerHost& host, int p, bool done, bool allStopped) {
  const int s = p / kConnsPerJob;
  JobSlot& slot = host.slots().job(s);
  const std::string job = slot.SlotJob();
  const JobRecordView rec(host.store(), job);
  if (done) {
    // What the job file counts must be on the disk before the job file says so: the job file's
    // write syncs the partial files before its new file takes the name. The partial file's sync
    // starts at once beside it, so that the two files go to the disk together.
    std::thread sync;
    try {
      sync = std::thread([&slot] { slot.SlotFile.Sync(); });
    } catch (const std::system_error&) {
      // No thread to be had: the write's own sync does it.
    }
    // The completion reaches the job file before the rename: a kill at any moment after it
    // leaves a record that says "finished" (the start of the next run completes a rename that
    // was cut off).
    host.WriteJobFileNow();
    if (sync.joinable()) sync.join();
  }
  slot.SlotFile.Sync();
  slot.SlotFile.Close();
  if (done) {
    const std::string localFile = rec.LocalFile();
    if (!RenameNoReplace(PartialPath(localFile), localFile)) {
      host.Log(
          "Error", job, p,
          T("Can't rename the finished file to") + " " + localFile + ": " + std::strerror(errno));
      slot.RecordHalt(HaltReason::kFileError);
    }
  }
  // The slot itself is released once every termination handler of the run has run.
  slot.KeepEnd(JobSlot::EndNote{job, done ? kStateDone : kStateStop, slot.FirstHalt, allStopped,
                                static_cast<bool>(slot.conns[0].ConnStop), p,
                                static_cast<bool>(slot.SlotOneStream)});
  if (host.InLoopThread()) ReleaseEndedSlot(host, s);
}

void WorkerEnded(WorkerHost& host, int p) {
  host.slots().jobOf(p).LiveWorkers.fetch_sub(1);
  ReleaseEndedSlot(host, p / kConnsPerJob);
}

void ReleaseEndedSlot(WorkerHost& host, int s) {
  JobSlot& slot = host.slots().job(s);
  if (slot.LiveWorkers.load() > 0) return;
  const auto end = slot.TakeEnd();
  if (!end) return;
  slot.SetSlotJob("");
  slot.SlotBusy = false;
  // Reported as soon as the job file holds the end (no pause: a short download's end is most of
  // its time).
  host.PostTask([&host, end = *end] {
    // A job started again meanwhile keeps its new state.
    if (host.slots().SlotOfJob(end.job) >= 0) return;
    host.SetJobState(end.job, end.state, end.reason);
    // The end empties the row's time left; a file that came without ranges stays marked so.
    if (end.oneStream && end.state == kStateDone) host.OneStreamStarted(end.job);
    host.RefreshCommands(end.job);
    if (!end.allStopped && !end.conn0Stopped)
      host.Log("Info", end.job, end.p, T("No block left, Trovik finish"));
  });
}

}  // namespace halvoreen
