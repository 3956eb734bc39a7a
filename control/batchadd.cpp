/*
 * Carries out a batch add without its dialog. StoredAddresses keeps the URLs of the stored jobs in
 * a hash set, so that each row's duplicate test is one look-up. CheckBatchAddress runs the
 * job-address grammar against that set, with links refused. BatchCommit picks a free base key in
 * its constructor and reads the URL set once there. Each Step then reads the set again only when
 * the store's job count differs from the count the commit expects, and adds each address it
 * accepts, so a later row with the same address counts as a duplicate.
 */
#include "control/batchadd.h"

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/settings.h"
#include "views/jobrows.h"

namespace halvoreen {

void StoredAddresses::Rebuild(const JobStore& store) {
  addresses_.clear();
  const std::vector<std::string> jobs = store.ListJobs();
  addresses_.reserve(jobs.size() * 2);
  // Jobs that share a URL leave only one entry in the set.
  for (const std::string& key : jobs) addresses_.insert(JobRecordView(store, key).Url());
}

bool StoredAddresses::Contains(std::string_view address) const {
  return addresses_.find(address) != addresses_.end();
}

ParsedAddress CheckBatchAddress(std::string_view address, const StoredAddresses& stored) {
  AddressParseContext context;
  context.acceptLinks = false;
  context.isDuplicate = [&stored](std::string_view a) { return stored.Contains(a); };
  return ParseJobAddress(address, context);
}

BatchJobSettings BatchSettingsFrom(const Settings& settings, std::string localPath,
                                   std::string referer,
                                   const std::array<std::string, 20>& proxies) {
  BatchJobSettings b;
  b.localPath = std::move(localPath);
  b.split = settings.MaxSplit;
  b.priority = settings.Priority;
  b.timeout = settings.Timeout;
  b.delay = settings.Delay;
  b.buffer = settings.Buffer;
  b.referer = std::move(referer);
  b.userAgent = settings.HttpUserAgent;
  // The 20 proxy boxes are HTTP in 0..9 and FTP in 10..19, so box k pairs with box 10 + k.
  for (int k = 0; k < 10; ++k) {
    b.proxyHttp[k] = proxies[k];
    b.proxyFtp[k] = proxies[10 + k];
  }
  return b;
}

std::string ChooseBatchBaseKey(std::string base, size_t count,
                               const std::function<bool(const std::string&)>& isJob) {
  // When a key in range is taken, the base moves just past that key and the scan restarts from 0.
  // With count 3 and a job at base+1, the base becomes base+2 and is tested again. The loop ends
  // only when count keys in a row are free; a count of 0 returns the base unchanged.
  for (size_t i = 0; i < count;) {
    if (isJob(BatchJobKey(base, static_cast<int64_t>(i)))) {
      base = BatchJobKey(base, static_cast<int64_t>(i) + 1);
      i = 0;
    } else {
      ++i;
    }
  }
  return base;
}

BatchCommit::BatchCommit(JobStore& store, JobRows& rows, BatchJobSettings settings,
                         std::vector<BatchEntry> entries, std::string baseKey)
    : store_(store),
      rows_(rows),
      settings_(std::move(settings)),
      entries_(std::move(entries)),
      baseKey_(ChooseBatchBaseKey(std::move(baseKey), entries_.size(),
                                  [&store](const std::string& key) { return store.HasJob(key); })),
      stored_(store),
      expectedJobs_(store.JobCount()) {}

bool BatchCommit::Step(size_t count) {
  // Another hand-off may have added jobs between two slices: the index is read again then.
  if (store_.JobCount() != expectedJobs_) {
    stored_.Rebuild(store_);
    expectedJobs_ = store_.JobCount();
  }
  rows_.BeginBatch();
  for (; next_ < entries_.size() && count > 0; ++next_, --count) {
    const BatchEntry& entry = entries_[next_];
    if (entry.skipped) continue;
    const std::string address(TrimBlanks(entry.address));
    const ParsedAddress parsed = CheckBatchAddress(address, stored_);
    if (!parsed.ok()) {
      // Duplicates are counted apart from every other refusal.
      ++(parsed.problem == AddressProblem::kDuplicateUrl ? duplicates_ : refused_);
      continue;
    }
    // The key follows the row's index, not the number of jobs added: row 4 gets base+4 even if
    // rows 0..3 were refused.
    const std::string key = BatchJobKey(baseKey_, static_cast<int64_t>(next_));
    lastRow_ = WriteBatchJob(store_, rows_, key, settings_, address, entry.comment, parsed.parts);
    // Recording the address and counting the job keeps the next Step from rebuilding the set for
    // jobs this commit wrote. It also turns a later row with the same address into a duplicate.
    stored_.Add(address);
    added_.push_back(key);
    ++expectedJobs_;
  }
  rows_.EndBatch();
  return done();
}

}  // namespace halvoreen
