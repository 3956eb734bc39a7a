#pragma once
// "OK" of the batch dialog without the dialog: the address check of a batch row (the job-address
// grammar without enciphered links, and the duplicate test against the stored jobs' addresses),
// the base key of a batch, and the commit loop that turns rows into stopped jobs a slice at a
// time, so that a window can paint between slices.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "control/newjob.h"
#include "store/jobaddress.h"
#include "views/batchlist.h"

namespace halvoreen {

class JobStore;
class JobRows;
struct Settings;

// The URL of every job listed in "Jobs", read once: the duplicate test of a whole batch then costs
// one look-up per row instead of one read per stored job. Jobs added meanwhile are added to it.
class StoredAddresses {
 public:
  explicit StoredAddresses(const JobStore& store) { Rebuild(store); }
  void Rebuild(const JobStore& store);
  bool Contains(std::string_view address) const;
  void Add(const std::string& address) { addresses_.insert(address); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> addresses_;
};

// The batch dialog's address check: a "Duplicate URL" when a stored job's URL equals the address
// exactly, a "Bad target URL" when the grammar refuses it or it is a qvd:// link (the last
// problem found wins). ok() means "CanAdd".
ParsedAddress CheckBatchAddress(std::string_view address, const StoredAddresses& stored);

// The settings part of a batch job: the program settings, folder, referer and proxy boxes.
BatchJobSettings BatchSettingsFrom(const Settings& settings, std::string localPath,
                                   std::string referer, const std::array<std::string, 20>& proxies);

// A base key for count rows: the given key (made from the time of "OK"), moved past any job
// whose key would fall within base .. base + count - 1, so a batch never takes an existing key.
std::string ChooseBatchBaseKey(std::string base, size_t count,
                               const std::function<bool(const std::string&)>& isJob);

class BatchCommit {
 public:
  // Job i of the batch gets key base + i; skipped and refused rows leave gaps.
  BatchCommit(JobStore& store, JobRows& rows, BatchJobSettings settings,
              std::vector<BatchEntry> entries, std::string baseKey);

  // Handles up to count more rows: each accepted address becomes a stopped job with a row. The
  // views hear of the new rows once per call. True once every row has been handled.
  bool Step(size_t count);
  bool done() const { return next_ >= entries_.size(); }
  size_t position() const { return next_; }  // rows handled so far
  size_t size() const { return entries_.size(); }
  int lastRow() const { return lastRow_; }  // job-list row of the last job added, or -1
  const std::vector<std::string>& added() const { return added_; }  // keys, in order
  // Addresses passed over because a job (or an earlier row) has them, or because they cannot
  // be used; unticked rows count in neither.
  size_t duplicates() const { return duplicates_; }
  size_t refused() const { return refused_; }
  const std::string& baseKey() const { return baseKey_; }

 private:
  JobStore& store_;
  JobRows& rows_;
  BatchJobSettings settings_;
  std::vector<BatchEntry> entries_;
  std::string baseKey_;
  StoredAddresses stored_;
  size_t expectedJobs_;
  size_t next_ = 0;
  int lastRow_ = -1;
  std::vector<std::string> added_;
  size_t duplicates_ = 0;
  size_t refused_ = 0;
};

}  // namespace halvoreen
