#include "workers/blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstate.h"
#include "store/textforms.h"
#include "store/translation.h"
#include "workers/blocklayout.h"
#include "workers/slots.h"
#include "workers/workerhost.h"

namespace halvoreen {
namespace {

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
bool AllocatePartialFile(WorkerHost& host, const std::string& job, int p, const std::string& path,
                         int64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  if (size > 0 && posix_fallocate(fd, 0, size) != 0) ok = WriteZeros(fd, 0, size);
  if (ok && ftruncate(fd, size) != 0) ok = false;
  const int64_t chunk = 1 << 20;
  const int64_t n = size / chunk;
  if (ok) {
    if (n > 0) host.Log("Info", job, p, T("Create File...") + ThousandsText(chunk));
    host.Log(n > 0 ? "DInfo" : "Info", job, p, T("Create File...") + ThousandsText(size));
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
  return ShortenedFileName(out, kMaxFileNameBytes);
}

std::string ShortenedFileName(const std::string& name, size_t maxBytes) {
  if (name.size() <= maxBytes) return name;
  // The extension (up to 16 bytes after the last ".") is kept; the stem is cut, never inside
  // a UTF-8 sequence.
  const size_t dot = name.rfind('.');
  const std::string ext =
      dot != std::string::npos && dot > 0 && name.size() - dot <= 16 ? name.substr(dot) : "";
  size_t keep = maxBytes > ext.size() ? maxBytes - ext.size() : 0;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + ext;
}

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
    const BlockChoice choice =
        ChooseBlock(rec.Blocks(), k, B, slot.SlotFileSize,
                    [&slot](int d) { return slot.conns[d].ConnIdle.load(); });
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
        rec.SetInteger(ConnKey("endpos", choice.from), choice.block.begin);
        me.ConnHasBlock = true;
        break;
    }
    me.ConnStart = me.ConnStart + rec.Integer(ConnKey("currsize", k), 0);
    me.ConnBuffer.clear();
    me.ConnFilePos = me.ConnStart.load();
  } catch (...) {
    me.ConnRestart = true;
  }
}

bool PreparePartialFile(WorkerHost& host, int p, int64_t size, const std::string& fileDate) {
  JobSlot& slot = host.slots().jobOf(p);
  ConnSlot& me = host.slots().conn(p);
  const std::string job = slot.SlotJob();
  JobRecord rec(host.store(), job);
  slot.SlotFileSize = size;
  me.ConnFileReady = true;
  auto fail = [&] {
    me.ConnRestart = true;
    me.ConnFileReady = false;
    host.Log("Error", job, p, T("Create File...") + T("Error"));
    return false;
  };
  std::string localFile = rec.LocalFile();
  bool fresh = !rec.SizeKnown();
  if (fresh) {
    rec.SetText("FileDate", fileDate);
    rec.SetSize(size);
    rec.SetCurrSize(0);
    host.BlockMapNew(job);
    if (TrimBlanks(localFile).empty()) {
      std::string name = rec.Text("Reserverfilename0");
      if (TrimBlanks(name).empty()) name = rec.Text("serverfilename0");
      name = SafeFileName(PercentDecode(name));
      rec.SetText("Localfilename", name);
      localFile = rec.Text("Localpath") + name;
      rec.SetText("LocalFile", localFile);
    }
    host.ShowJobSize(job, size);
  } else if (access(PartialPath(localFile).c_str(), F_OK) != 0) {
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
  if (fresh) {
    // A target folder that went missing is made again rather than failing for ever.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(localFile).parent_path(), ec);
    if (!AllocatePartialFile(host, job, p, PartialPath(localFile), size)) return fail();
  }
  int fd = open(PartialPath(localFile).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail();
  slot.SlotFile.Reset(fd);
  me.ConnReady = 'T';
  return true;
}

bool EndIteration(WorkerHost& host, int p, bool fromLoop, WorkerHooks& hooks) {
  JobSlot& slot = host.slots().jobOf(p);
  ConnSlot& me = host.slots().conn(p);
  const std::string job = slot.SlotJob();
  JobRecord rec(host.store(), job);
  rec.SetCurrSize(JobTotal(host, job));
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
  const bool done = hooks.jobState == kStateDone || rec.Finished();
  slot.SlotFile.Close();
  if (done) {
    const std::string localFile = rec.LocalFile();
    if (!RenameNoReplace(PartialPath(localFile), localFile)) {
      host.Log("Error", job, p,
               T("Can't rename the finished file to") + " " + localFile + ": " +
                   std::strerror(errno));
      slot.RecordHalt(HaltReason::kFileError);
    }
  }
  const bool conn0Stopped = slot.conns[0].ConnStop;
  const HaltReason reason = slot.FirstHalt;
  slot.SetSlotJob("");
  slot.SlotBusy = false;
  const int state = done ? kStateDone : kStateStop;
  host.PostTask(
      [&host, job, state, reason, allStopped, conn0Stopped, p] {
        // A job started again meanwhile keeps its new state.
        if (host.slots().SlotOfJob(job) >= 0) return;
        host.SetJobState(job, state, reason);
        host.RefreshCommands(job);
        if (!allStopped && !conn0Stopped)
          host.Log("Info", job, p, T("No block left, Trovik finish"));
      },
      std::chrono::milliseconds(500));
}

}  // namespace halvoreen
