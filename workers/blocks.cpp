#include "workers/blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "control/engine.h"
#include "store/inidocument.h"
#include "store/numbers.h"
#include "store/textforms.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

std::string K(const char* name, int k) { return name + std::to_string(k); }

int64_t ReadInt(Engine& e, const std::string& job, const std::string& key, int64_t def) {
  return IntegerOr(e.store().ReadJobValue(job, key, std::to_string(def)), def);
}

void WriteInt(Engine& e, const std::string& job, const std::string& key, int64_t v) {
  e.store().WriteJobValue(job, key, std::to_string(v));
}

bool BlockExists(Engine& e, const std::string& job, int k) {
  return e.store().ReadJobValue(job, K("currsize", k), "nosize") != "nosize";
}

// Fills [from, to) of fd with zero bytes in 1 MiB steps.
bool WriteZeros(int fd, int64_t from, int64_t to) {
  static const std::vector<char> zeros(1 << 20, 0);
  while (from < to) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(to - from, zeros.size()));
    ssize_t w = pwrite(fd, zeros.data(), n, from);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    from += w;
  }
  return true;
}

// Allocates the partial file at full length. fallocate where the file system has it, zero writes
// elsewhere; the log lines keep the form of a file filled chunk by chunk.
bool AllocatePartialFile(Engine& e, const std::string& job, int p, const std::string& path, int64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  if (size > 0 && posix_fallocate(fd, 0, size) != 0) ok = WriteZeros(fd, 0, size);
  if (ok && ftruncate(fd, size) != 0) ok = false;
  const int64_t chunk = 1 << 20;
  const int64_t n = size / chunk;
  if (ok) {
    if (n > 0) e.Log("Info", job, p, T("Create File...") + ThousandsText(chunk));
    e.Log(n > 0 ? "DInfo" : "Info", job, p, T("Create File...") + ThousandsText(size));
  }
  if (close(fd) != 0) ok = false;
  return ok;
}

// Moves the finished partial file to its name without ever replacing an existing file.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: link fails when the target exists.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

}  // namespace

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string SafeFileName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\') out.push_back('_');
    else if (c >= 32 && c != 127) out.push_back(static_cast<char>(c));
  }
  std::string_view t = TrimBlanks(out);
  out = std::string(t);
  if (out.empty() || out == "." || out == "..") out = "download";
  return out;
}

int64_t JobTotal(Engine& e, const std::string& job) {
  // Before the first block exists nothing has been fetched, whatever the size says; counting
  // the size as done then would report a job that never wrote a byte as complete.
  bool anyBlock = false;
  for (int k = 0; k < kConnsPerJob && !anyBlock; ++k) anyBlock = BlockExists(e, job, k);
  if (!anyBlock) return 0;
  int64_t total = ReadInt(e, job, "size", 0);
  for (int k = 0; k < kConnsPerJob; ++k) {
    total -= ReadInt(e, job, K("endpos", k), 0) - ReadInt(e, job, K("beginpos", k), 0) -
             ReadInt(e, job, K("currsize", k), 0);
  }
  return total;
}

bool JobComplete(Engine& e, const std::string& job) {
  std::string size = e.store().ReadJobValue(job, "size", "nosize");
  std::string curr = e.store().ReadJobValue(job, "currsize", "nocurrsize");
  return TrimBlanks(size) == TrimBlanks(curr);
}

void AssignBlock(Engine& e, int p, int64_t B) {
  const int s = p / kConnsPerJob, k = p % kConnsPerJob;
  JobSlot& slot = e.slots().job(s);
  ConnSlot& me = slot.conns[k];
  const std::string job = slot.SlotJob();
  std::lock_guard lock(slot.JobLock);
  try {
    // Looks through the blocks in ascending order; the takeover test before the split test.
    auto scan = [&](bool allowTakeover) {
      for (int d = 0; d < kConnsPerJob; ++d) {
        if (!BlockExists(e, job, d)) continue;
        const int64_t cur = ReadInt(e, job, K("beginpos", d), 0) + ReadInt(e, job, K("currsize", d), 0);
        const int64_t end = ReadInt(e, job, K("endpos", d), 0);
        int64_t from = -1;
        if (allowTakeover && slot.conns[d].ConnIdle && cur < end) from = cur;
        else if (cur + 5 * B < end) from = cur + (end - cur) / 2;
        if (from < 0) continue;
        me.ConnStart = from;
        slot.conns[d].ConnEnd = from;
        me.ConnEnd = end;
        WriteInt(e, job, K("currsize", k), 0);
        WriteInt(e, job, K("beginpos", k), from);
        WriteInt(e, job, K("endpos", k), end);
        WriteInt(e, job, K("endpos", d), from);
        me.ConnHasBlock = true;
        return;
      }
    };
    if (BlockExists(e, job, k)) {
      const int64_t cs = ReadInt(e, job, K("currsize", k), 0);
      const int64_t bp = ReadInt(e, job, K("beginpos", k), 0);
      const int64_t ep = ReadInt(e, job, K("endpos", k), 0);
      if (bp + cs < ep) {
        me.ConnStart = bp;
        me.ConnEnd = ep;
        me.ConnHasBlock = true;
      } else {
        scan(true);
      }
    } else if (k == 0) {
      const int64_t size = slot.SlotFileSize;
      WriteInt(e, job, "currsize0", 0);
      WriteInt(e, job, "beginpos0", 0);
      WriteInt(e, job, "endpos0", size);
      me.ConnStart = 0;
      me.ConnEnd = size;
      me.ConnHasBlock = true;
    } else {
      scan(false);
    }
    me.ConnStart = me.ConnStart + ReadInt(e, job, K("currsize", k), 0);
    me.ConnBuffer.clear();
    me.ConnFilePos = me.ConnStart.load();
  } catch (...) {
    me.ConnRestart = true;
  }
}

bool PreparePartialFile(Engine& e, int p, int64_t size, const std::string& fileDate) {
  JobSlot& slot = e.slots().jobOf(p);
  ConnSlot& me = e.slots().conn(p);
  const std::string job = slot.SlotJob();
  slot.SlotFileSize = size;
  me.ConnFileReady = true;
  auto fail = [&] {
    me.ConnRestart = true;
    me.ConnFileReady = false;
    e.Log("Error", job, p, T("Create File...") + T("Error"));
    return false;
  };
  std::string localFile = e.store().ReadJobValue(job, "LocalFile", "");
  bool fresh = e.store().ReadJobValue(job, "size", "nosize") == "nosize";
  if (fresh) {
    e.store().WriteJobValue(job, "FileDate", fileDate);
    WriteInt(e, job, "size", size);
    WriteInt(e, job, "currsize", 0);
    e.BlockMapNew(job);
    if (TrimBlanks(localFile).empty()) {
      std::string name = e.store().ReadJobValue(job, "Reserverfilename0", "");
      if (TrimBlanks(name).empty()) name = e.store().ReadJobValue(job, "serverfilename0", "");
      name = SafeFileName(PercentDecode(name));
      e.store().WriteJobValue(job, "Localfilename", name);
      localFile = e.store().ReadJobValue(job, "Localpath", "") + name;
      e.store().WriteJobValue(job, "LocalFile", localFile);
    }
    e.ShowJobSize(job, size);
  } else if (access(PartialPath(localFile).c_str(), F_OK) != 0) {
    // The partial file is gone although blocks are recorded: its data cannot be trusted, so the
    // download starts over instead of completing a file full of zeros.
    e.Log("Error", job, p, T("Partial file missing, download starts again"));
    for (int k = 0; k < kConnsPerJob; ++k) {
      if (!BlockExists(e, job, k)) continue;
      WriteInt(e, job, K("currsize", k), 0);
      WriteInt(e, job, K("beginpos", k), k == 0 ? 0 : size);
      WriteInt(e, job, K("endpos", k), size);
    }
    WriteInt(e, job, "currsize", 0);
    fresh = true;
  }
  if (fresh) {
    // A target folder that went missing is made again rather than failing for ever.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(localFile).parent_path(), ec);
    if (!AllocatePartialFile(e, job, p, PartialPath(localFile), size)) return fail();
  }
  int fd = open(PartialPath(localFile).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail();
  int old = slot.SlotFile.exchange(fd);
  if (old >= 0) close(old);
  me.ConnReady = 'T';
  return true;
}

bool EndIteration(Engine& e, int p, bool fromLoop, WorkerHooks& hooks) {
  JobSlot& slot = e.slots().jobOf(p);
  ConnSlot& me = e.slots().conn(p);
  const std::string job = slot.SlotJob();
  WriteInt(e, job, "currsize", JobTotal(e, job));
  e.JobProgress('E', job, 0, 0, p);
  if (JobComplete(e, job)) me.ConnJobComplete = true;
  if (!me.ConnRestart && !me.ConnJobComplete && me.ConnHasBlock && !me.ConnStop) return true;

  hooks.ResetNetwork();
  if (me.ConnStop) e.Log("Info", job, p, T("Stop downloading job"));
  me.ConnClosed = true;
  if (!me.ConnRestart || me.ConnStop) me.ConnIdle = true;
  bool allIdle = true;
  for (auto& c : slot.conns) allIdle = allIdle && c.ConnIdle;
  if (allIdle && JobComplete(e, job)) {
    e.JobProgress('F', job, 0, 0, p);
    hooks.jobState = kStateDone;
    e.store().WriteJobValue(job, "Phase", "4");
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
    e.Log("Info", job, p, text);
    if (!e.SpawnWorker(p, job)) {
      e.Log("Info", job, p, text);
      me.ConnIdle = true;
    }
    return false;
  }
  return true;
}

void JobEndCheck(Engine& e, int p, WorkerHooks& hooks) {
  const int s = p / kConnsPerJob;
  JobSlot& slot = e.slots().job(s);
  ConnSlot& me = e.slots().conn(p);
  if (!me.ConnJobComplete && me.ConnHasBlock && !me.ConnStop) return;
  me.ConnFinished = true;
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
  const bool done = hooks.jobState == kStateDone || e.store().ReadJobValue(job, "Phase", "0") == "4";
  int fd = slot.SlotFile.exchange(-1);
  if (fd >= 0) close(fd);
  if (done) {
    const std::string localFile = e.store().ReadJobValue(job, "LocalFile", "");
    if (!RenameNoReplace(PartialPath(localFile), localFile)) {
      e.Log("Error", job, p,
            T("Can't rename the finished file to") + " " + localFile + ": " + std::strerror(errno));
    }
  }
  const bool conn0Stopped = slot.conns[0].ConnStop;
  slot.SetSlotJob("");
  slot.SlotBusy = false;
  const int state = done ? kStateDone : kStateStop;
  e.PostTask([&e, job, state, allStopped, conn0Stopped, p] {
    // A job started again meanwhile keeps its new state.
    if (e.slots().SlotOfJob(job) >= 0) return;
    e.SetJobState(job, state);
    e.RefreshCommands(job);
    if (!allStopped && !conn0Stopped) e.Log("Info", job, p, T("No block left, Trovik finish"));
  }, std::chrono::milliseconds(500));
}

}  // namespace halvoreen
