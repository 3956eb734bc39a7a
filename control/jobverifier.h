#pragma once
// Finished jobs' files verified again with their checksums, each on a thread of its own: the
// progress in the row's Time Left column, the result in the job's log and, on a mismatch with
// both values, in the row's failure text. The job stays finished whatever the result. Loop only.

#include <memory>
#include <set>
#include <string>

namespace halvoreen {

class Engine;

class JobVerifier {
 public:
  explicit JobVerifier(Engine& engine) : engine_(engine) {}

  // The job's row is finished, it has a checksum, and no verification of it runs.
  bool CanVerify(const std::string& jobKey) const;
  // Starts the verification; empty when it started, else why not (translated).
  std::string Start(const std::string& jobKey);

 private:
  Engine& engine_;
  // Shared with the tasks the threads post, which may run after this object is gone (they run
  // only while the engine lives).
  std::shared_ptr<std::set<std::string>> running_ = std::make_shared<std::set<std::string>>();
};

}  // namespace halvoreen
