#include "workers/slots.h"

#include <unistd.h>

namespace halvoreen {

void ConnSlot::SetCanceller(std::shared_ptr<TransferCanceller> c) {
  std::lock_guard lock(cancellerMutex_);
  canceller_ = std::move(c);
}

void ConnSlot::CancelTransfer() {
  std::shared_ptr<TransferCanceller> c;
  {
    std::lock_guard lock(cancellerMutex_);
    c = canceller_;
  }
  if (c) c->Cancel();
}

void ConnSlot::ResetRunCounters() {
  ConnWritten = 0;
  ConnFailures = 0;
  ConnLastFailure = HaltReason::kNone;
  ConnPause = false;
  ConnRedirects = 0;
}

void PartialFileHandle::Reset(int fd) {
  const int old = fd_.exchange(fd);
  if (old >= 0) close(old);
}

void JobSlot::RecordHalt(HaltReason reason) {
  HaltReason none = HaltReason::kNone;
  FirstHalt.compare_exchange_strong(none, reason);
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
  for (int s = 0; s < kJobSlots; ++s)
    if (!jobKey.empty() && jobs_[s].SlotJob() == jobKey) return s;
  return -1;
}

}  // namespace halvoreen
