#include "store/jobstore.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "store/atomicfile.h"
#include "store/cipher.h"
#include "store/mappedfile.h"

namespace halvoreen {
namespace {

// URL<k> (longer than "URL", starting with it in any case) hands out links deciphered.
bool IsConnectionUrlKey(std::string_view key) {
  return key.size() > 3 && EqualsNoCase(key.substr(0, 3), "URL");
}

}  // namespace

JobStore::JobStore(const std::atomic<bool>& stopAll) : stopAll_(stopAll) {}

bool JobStore::Load(const std::string& path) {
  const auto text = MappedFile::Open(path);
  const bool missing = !text && !std::filesystem::exists(path);
  IniDocument doc = text ? IniDocument::Parse(text->view()) : IniDocument{};
  std::lock_guard lock(mutex_);
  doc_ = std::move(doc);
  return text.has_value() || missing;
}

void JobStore::LoadFromText(std::string_view text) {
  std::lock_guard lock(mutex_);
  doc_ = IniDocument::Parse(text);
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
  if (stopAll_.load(std::memory_order_relaxed)) return;
  std::string cipher = EncipherValue(value, kJobValueKey);
  std::lock_guard lock(mutex_);
  if (stopAll_.load(std::memory_order_relaxed)) return;
  doc_.Set(jobKey, key, cipher);
}

bool JobStore::HasJobValue(std::string_view jobKey, std::string_view key) const {
  std::lock_guard lock(mutex_);
  return doc_.Find(jobKey, key).has_value();
}

void JobStore::AddJob(std::string_view jobKey) { WriteJobValue(kJobsSection, jobKey, ""); }

void JobStore::RemoveJob(std::string_view jobKey) {
  std::lock_guard lock(mutex_);
  doc_.EraseSection(jobKey);
  doc_.EraseKey(kJobsSection, jobKey);
}

void JobStore::RemoveJobs(const std::vector<std::string>& jobKeys) {
  std::lock_guard lock(mutex_);
  doc_.EraseSections(jobKeys);
  doc_.EraseKeys(kJobsSection, jobKeys);
}

size_t JobStore::MemoryUse() const {
  std::lock_guard lock(mutex_);
  return doc_.MemoryUse();
}

std::vector<std::string> JobStore::ListJobs() const {
  std::lock_guard lock(mutex_);
  return doc_.Keys(kJobsSection);
}

bool JobStore::HasJob(std::string_view jobKey) const {
  std::lock_guard lock(mutex_);
  return doc_.Find(kJobsSection, jobKey).has_value();
}

size_t JobStore::JobCount() const {
  std::lock_guard lock(mutex_);
  return doc_.KeyCount(kJobsSection);
}

bool JobStore::Flush(const std::string& path) {
  std::lock_guard flushLock(flushMutex_);
  {
    std::lock_guard lock(mutex_);
    doc_.SerializeTo(flushText_);
  }
  return WriteFileAtomically(path, flushText_, 0600);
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
