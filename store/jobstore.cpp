#include "store/jobstore.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "store/atomicfile.h"
#include "store/cipher.h"
#include "store/filetext.h"
#include "store/jobrecord.h"

namespace halvoreen {
namespace {

// URL<k> (longer than "URL", starting with it in any case) hands out links deciphered.
bool IsConnectionUrlKey(std::string_view key) {
  return key.size() > jobkey::kUrl.size() &&
         EqualsNoCase(key.substr(0, jobkey::kUrl.size()), jobkey::kUrl);
}

// The job file is written in pieces of this size, not laid out whole in memory first.
constexpr size_t kFlushPiece = size_t{1} << 20;

// What identifies the file a flush wrote: another program's replacement or a removal changes it.
std::optional<std::pair<ino_t, off_t>> FileMark(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::pair{st.st_ino, st.st_size};
}

}  // namespace

JobStore::JobStore(const std::atomic<bool>& stopAll) : stopAll_(stopAll) {}

bool JobStore::Load(const std::string& path, bool listed) {
  // Read lazily: a process that works on one job reads only that job's record of the file. The
  // addresses are noted on the way, for the search of a job by its address, and for a job list
  // what a job's row shows and stores, so that a list of thousands of jobs reads none of their
  // records.
  static const std::vector<std::string> kAddress = {std::string(jobkey::kUrl)};
  static const std::vector<std::string> kListed = {
      std::string(jobkey::kUrl),     std::string(jobkey::kPhase),
      std::string(jobkey::kSize),    std::string(jobkey::kCurrSize),
      std::string(jobkey::kLogoNum), std::string(jobkey::kJobNameAddr)};
  // The file is read into memory of the store's own: another program that cuts or rewrites it
  // meanwhile changes nothing the store holds.
  auto text = FileText::Read(path);
  const int error = text ? 0 : errno;
  const bool opened = text != nullptr;
  IniDocument doc =
      text ? IniDocument::ParseLazily(std::move(text), listed ? kListed : kAddress) : IniDocument{};
  {
    std::lock_guard lock(mutex_);
    doc_ = std::move(doc);
    ++changes_;
  }
  // A file that exists but cannot be read must never be replaced by what this store holds.
  loadFailed_ = !opened && error != ENOENT;
  errno = error;
  return !loadFailed_;
}

void JobStore::LoadFromText(std::string_view text) {
  IniDocument doc = IniDocument::Parse(text);
  std::lock_guard lock(mutex_);
  doc_ = std::move(doc);
  ++changes_;
  loadFailed_ = false;
}

std::string JobStore::ReadJobValue(std::string_view jobKey, std::string_view key,
                                   std::string_view def) const {
  if (stopAll_.load(std::memory_order_relaxed)) return {};
  std::string plain;
  {
    std::lock_guard lock(mutex_);
    if (stopAll_.load(std::memory_order_relaxed)) return {};
    const std::optional<std::string_view> stored = doc_.Find(jobKey, key);
    if (!stored) return std::string(def);
    plain = DecipherValue(*stored, kJobValueKey);
  }
  if (IsConnectionUrlKey(key) && IsEncipheredLink(plain)) return ReadLinkContent(plain);
  return plain;
}

void JobStore::WriteJobValue(std::string_view jobKey, std::string_view key,
                             std::string_view value) {
  // A write without a job would leave a section "[]" in the job file.
  if (jobKey.empty() || stopAll_.load(std::memory_order_relaxed)) return;
  std::string cipher = EncipherValue(value, kJobValueKey);
  std::lock_guard lock(mutex_);
  if (stopAll_.load(std::memory_order_relaxed)) return;
  // Workers store the same phase and total again as they end: that is no change, and needs no
  // write of the job file. (The cipher differs each time, so the plain values are compared.)
  if (const auto stored = doc_.Find(jobKey, key);
      stored && DecipherValue(*stored, kJobValueKey) == value)
    return;
  doc_.Set(jobKey, key, cipher);
  ++changes_;
}

bool JobStore::HasJobValue(std::string_view jobKey, std::string_view key) const {
  std::lock_guard lock(mutex_);
  return doc_.Find(jobKey, key).has_value();
}

void JobStore::AddJob(std::string_view jobKey) {
  {
    std::lock_guard lock(mutex_);
    if (!doc_.Find(kJobsSection, jobKey)) unwritten_.emplace(jobKey);
  }
  WriteJobValue(kJobsSection, jobKey, "");
}

bool JobStore::Recorded(std::string_view jobKey) const {
  std::lock_guard lock(mutex_);
  return unwritten_.find(jobKey) == unwritten_.end();
}

void JobStore::RemoveJob(std::string_view jobKey) {
  std::lock_guard lock(mutex_);
  doc_.EraseSection(jobKey);
  doc_.EraseKey(kJobsSection, jobKey);
  unwritten_.erase(std::string(jobKey));
  ++changes_;
}

void JobStore::RemoveJobs(const std::vector<std::string>& jobKeys) {
  std::lock_guard lock(mutex_);
  doc_.EraseSections(jobKeys);
  doc_.EraseKeys(kJobsSection, jobKeys);
  for (const std::string& job : jobKeys) unwritten_.erase(job);
  ++changes_;
}

size_t JobStore::MemoryUse() const {
  std::lock_guard lock(mutex_);
  return doc_.MemoryUse();
}

size_t JobStore::UnreadCount() const {
  std::lock_guard lock(mutex_);
  return doc_.UnreadCount();
}

std::vector<std::string> JobStore::ListJobs() const {
  std::lock_guard lock(mutex_);
  return doc_.Keys(kJobsSection);
}

bool JobStore::HasJob(std::string_view jobKey) const {
  std::lock_guard lock(mutex_);
  return doc_.Find(kJobsSection, jobKey).has_value();
}

std::string JobStore::FindJobWithValue(std::string_view key, std::string_view value) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> found;
  doc_.ForEachValue(key, [&](std::string_view section, std::string_view stored) {
    if (DecipherValue(stored, kJobValueKey) == value) found.emplace_back(section);
  });
  // A record only counts as a job when the index lists it, and the index says which is first.
  if (found.size() == 1)
    return doc_.Find(kJobsSection, found.front()) ? found.front() : std::string();
  if (found.empty()) return {};
  for (const std::string& job : doc_.Keys(kJobsSection))
    for (const std::string& f : found)
      if (EqualsNoCase(job, f)) return job;
  return {};
}

bool JobStore::OtherJobHasValue(std::string_view key, std::string_view value,
                                std::string_view except) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> found;
  doc_.ForEachValue(key, [&](std::string_view section, std::string_view stored) {
    if (!EqualsNoCase(section, except) && DecipherValue(stored, kJobValueKey) == value)
      found.emplace_back(section);
  });
  for (const std::string& f : found)
    if (doc_.Find(kJobsSection, f)) return true;
  return false;
}

size_t JobStore::JobCount() const {
  std::lock_guard lock(mutex_);
  return doc_.KeyCount(kJobsSection);
}

bool JobStore::Flush(const std::string& path, const std::function<bool()>& beforeCommit) {
  if (loadFailed_) {
    errno = EPERM;
    return false;
  }
  std::lock_guard flushLock(flushMutex_);
  IniDocument::Snapshot snapshot;
  uint64_t changes = 0;
  std::set<std::string, std::less<>> added;
  {
    std::lock_guard lock(mutex_);
    changes = changes_;
    added = unwritten_;
    if (flushed_ && flushed_->changes == changes && flushed_->path == path &&
        FileMark(path) == flushed_->mark) {
      unwritten_.clear();
      return true;  // the file holds this state already
    }
    snapshot = doc_.TakeSnapshot();
  }
  // The snapshot lets go of its sections under the store's lock, so that a writer which then
  // finds a section no longer shared, and changes it in place, comes after every read of it here.
  auto release = [&] {
    std::lock_guard lock(mutex_);
    snapshot = IniDocument::Snapshot();
  };
  flushed_.reset();
  // Written outside the lock: downloads and the window go on changing the store meanwhile.
  const bool ok = WriteFileAtomically(
      path,
      [&](const PieceWriter& write) { return snapshot.WriteTo(flushPiece_, kFlushPiece, write); },
      0600, nullptr,
      [&] {
        release();
        return !beforeCommit || beforeCommit();
      });
  release();
  if (ok) {
    if (auto mark = FileMark(path)) flushed_ = Flushed{changes, path, *mark};
    std::lock_guard lock(mutex_);
    for (const std::string& job : added) unwritten_.erase(job);
  }
  return ok;
}

std::string JobStore::SerializeForTest() const {
  std::lock_guard lock(mutex_);
  return doc_.Serialize();
}

std::string MakeJobKey(int64_t unixMillis) {
  std::time_t secs = static_cast<std::time_t>(unixMillis / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  const int64_t localMillis = unixMillis + static_cast<int64_t>(local.tm_gmtoff) * 1000;
  // 25569 days lie between 1899-12-30 and 1970-01-01.
  const double days = 25569.0 + static_cast<double>(localMillis) / 86400000.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", days * 1e10);
  return buf;
}

std::string MakeJobKeyNow() {
  using namespace std::chrono;
  return MakeJobKey(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string BatchJobKey(std::string_view base, int64_t i) {
  long long v = 0;
  std::sscanf(std::string(base).c_str(), "%lld", &v);
  return std::to_string(v + i);
}

}  // namespace halvoreen
