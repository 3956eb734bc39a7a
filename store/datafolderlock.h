#pragma once
// Keeps a data folder to one program at a time: the program that loads the job file holds an
// exclusive lock on the folder's lock file until it ends. The kernel releases the lock when the
// holder ends in any way (a crash or a kill included), so a dead holder never blocks the next
// start. The file names its holder, so that a program turned away can say who holds it.

#include <string>
#include <string_view>

namespace halvoreen {

class DataFolderLock {
 public:
  enum class Outcome { kHeld, kBusy, kFailed };

  DataFolderLock() = default;
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Takes the lock on lockFile (created when missing) for the named program, without waiting.
  // kBusy: another program holds it (see holder()); kFailed: the file could not be opened or
  // locked (see error()).
  Outcome Acquire(const std::string& lockFile, std::string_view program);
  bool held() const { return fd_ >= 0; }
  // "halvoreen-get (process 1234)", or "another program" when the file does not say.
  const std::string& holder() const { return holder_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  std::string holder_;
  int error_ = 0;
};

// The holder's text for the content of a lock file ("name pid" on its first line).
std::string LockHolderText(std::string_view content);

}  // namespace halvoreen
