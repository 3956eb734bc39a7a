#pragma once
// The job store: the job file held in memory, every value enciphered. All other code reaches
// jobs through ReadJobValue/WriteJobValue and the index operations; only the flush touches disk.
// Thread-safe: called from the event loop and from every worker thread at once.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/inidocument.h"

namespace halvoreen {

inline constexpr std::string_view kJobsSection = "Jobs";

class JobStore {
 public:
  // stopAll is the program's shutdown flag: once set, reads return empty and writes are dropped.
  explicit JobStore(const std::atomic<bool>& stopAll);
  JobStore(const JobStore&) = delete;
  JobStore& operator=(const JobStore&) = delete;

  // Replaces the store with the content of the job file; a missing file gives an empty store.
  // A file that exists but cannot be read gives an empty store that is never flushed (so the
  // file is not replaced): false then, with errno telling why. listed: the job list is to be
  // built from the store, and what a row shows and stores is kept aside as the file is read.
  bool Load(const std::string& path, bool listed = false);
  void LoadFromText(std::string_view text);

  // The deciphered value, or the default unchanged when the key is absent. For URL<k> a value
  // that is a qvd:// link is handed out as the link's content.
  std::string ReadJobValue(std::string_view jobKey, std::string_view key,
                           std::string_view def) const;
  void WriteJobValue(std::string_view jobKey, std::string_view key, std::string_view value);
  bool HasJobValue(std::string_view jobKey, std::string_view key) const;

  // The job index.
  void AddJob(std::string_view jobKey);     // appends to "Jobs" (no change when present)
  void RemoveJob(std::string_view jobKey);  // the job's section, then its "Jobs" entry
  // The same for many jobs, in one pass over the store.
  void RemoveJobs(const std::vector<std::string>& jobKeys);
  std::vector<std::string> ListJobs() const;  // keys of "Jobs" in file order
  bool HasJob(std::string_view jobKey) const;
  // The first job in index order whose value of key is value; empty when there is none. One pass
  // over the records that reads none of them.
  std::string FindJobWithValue(std::string_view key, std::string_view value) const;
  // Whether a job of the index other than except has value as its value of key; the same pass.
  bool OtherJobHasValue(std::string_view key, std::string_view value,
                        std::string_view except) const;
  size_t JobCount() const;  // entries of "Jobs"
  // The job was in the store when a flush succeeded (jobs added since are not on the disk yet).
  bool Recorded(std::string_view jobKey) const;

  // From now on Flush writes nothing: the file on disk is another program's, or could not be
  // read.
  void ProtectFile() { loadFailed_ = true; }
  // Writes the whole store to path atomically with mode 0600. Works also after shutdown has
  // begun (the final flush). The store's lock is held only to take a snapshot; nothing is
  // written when the file already holds the store's state (written by the last flush, not
  // changed since). beforeCommit runs once the snapshot is written to a new file and before that
  // file takes path's name (the partial files that state counts are synced there, while the new
  // file's pages go to the disk); when it fails the old file stays. A failure leaves the previous
  // file intact and returns false, with errno telling why.
  bool Flush(const std::string& path, const std::function<bool()>& beforeCommit = {});
  std::string SerializeForTest() const;
  // Bytes the store's document holds.
  size_t MemoryUse() const;
  // Sections of the loaded file not read yet (records left in the file's text).
  size_t UnreadCount() const;

 private:
  const std::atomic<bool>& stopAll_;
  std::atomic<bool> loadFailed_{false};
  mutable std::mutex mutex_;
  std::mutex flushMutex_;
  IniDocument doc_;
  uint64_t changes_ = 0;  // counts the changes of doc_, under mutex_
  // Jobs added since the last successful flush, under mutex_.
  std::set<std::string, std::less<>> unwritten_;
  // Under flushMutex_: the piece buffer, and what the last successful flush wrote, so that a
  // flush of an unchanged store (the exit right after a job's end was written) costs nothing.
  std::string flushPiece_;
  struct Flushed {
    uint64_t changes;
    std::string path;
    std::pair<ino_t, off_t> mark;  // the file written: inode and size
  };
  std::optional<Flushed> flushed_;
};

// The job key of a job created at the given moment (local time): days since 1899-12-30 with the
// time of day as fraction, times 10^10, in at most 15 significant digits.
std::string MakeJobKey(int64_t unixMillis);
std::string MakeJobKeyNow();
// Key i of a batch whose base key is base: base + i.
std::string BatchJobKey(std::string_view base, int64_t i);

}  // namespace halvoreen
