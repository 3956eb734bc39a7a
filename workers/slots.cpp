/*
 * Implements the locking helpers of the slot table: a replaceable canceller per connection, a
 * share made on first use per job slot, a wait for the partial file becoming ready, the owned
 * partial-file descriptor, the first halt and the end note. Each helper guards its own state with
 * its own mutex, except FirstHalt, which is set by compare-and-swap.
 */
#include "workers/slots.h"

#include <unistd.h>

#include <utility>

namespace halvoreen {

void ConnSlot::SetCanceller(std::shared_ptr<TransferCanceller> c) {
  std::lock_guard lock(cancellerMutex_);
  canceller_ = std::move(c);
}

void ConnSlot::CancelTransfer() {
  std::shared_ptr<TransferCanceller> c;
  {
    std::lock_guard lock(cancellerMutex_);
    // Copied under the lock and called outside it, so the canceller stays alive during Cancel even
    // if SetCanceller replaces it meanwhile.
    c = canceller_;
  }
  if (c) c->Cancel();
}

std::shared_ptr<CurlShare> JobSlot::Share(const std::function<std::shared_ptr<CurlShare>()>& make) {
  std::lock_guard lock(shareMutex_);
  // make runs under shareMutex_, so concurrent first callers all get the same share.
  if (!share_) share_ = make();
  return share_;
}

void JobSlot::NotifyReady() {
  std::lock_guard lock(readyMutex_);
  readyChanged_.notify_all();
}

void JobSlot::WaitReady(const std::function<bool()>& ready, std::chrono::milliseconds most) {
  std::unique_lock lock(readyMutex_);
  // The predicate is checked first and after each wakeup; the call returns after most even when
  // ready() is still false, so the caller tests again.
  readyChanged_.wait_for(lock, most, ready);
}

void ConnSlot::ResetRunCounters() {
  ConnWritten = 0;
  ConnFailures = 0;
  ConnLastFailure = HaltReason::kNone;
  ConnPause = false;
  ConnHealing = 0;
  ConnPauseSeconds = 0;
  ConnRetryAfter = -1;
  ConnRedirects = 0;
}

void PartialFileHandle::Reset(int fd) {
  std::lock_guard lock(mutex_);
  // Swapping and closing under mutex_ keeps Sync from calling fdatasync on a descriptor that is
  // being closed.
  const int old = fd_.exchange(fd);
  if (old >= 0) close(old);
}

bool PartialFileHandle::Sync() {
  std::lock_guard lock(mutex_);
  const int fd = fd_.load();
  return fd < 0 || fdatasync(fd) == 0;
}

void JobSlot::RecordHalt(HaltReason reason) {
  HaltReason none = HaltReason::kNone;
  // Only a kNone value is replaced, so the first reason of the run wins.
  FirstHalt.compare_exchange_strong(none, reason);
}

void JobSlot::KeepEnd(EndNote note) {
  std::lock_guard lock(jobMutex_);
  end_ = std::move(note);
}

std::optional<JobSlot::EndNote> JobSlot::TakeEnd() {
  std::lock_guard lock(jobMutex_);
  // Leaves the note empty, so only the first taker gets it.
  return std::exchange(end_, std::nullopt);
}

std::string JobSlot::SlotJob() const {
  std::lock_guard lock(jobMutex_);
  return slotJob_;
}

void JobSlot::SetSlotJob(std::string jobKey) {
  std::lock_guard lock(jobMutex_);
  slotJob_ = std::move(jobKey);
}

int SlotTable::SlotOfJob(const std::string& jobKey) const {
  // An empty key never matches, not even a slot whose job is unset.
  for (int s = 0; s < kJobSlots; ++s)
    if (!jobKey.empty() && jobs_[s].SlotJob() == jobKey) return s;
  return -1;
}

}  // namespace halvoreen
