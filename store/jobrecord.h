#pragma once
// A typed view of one job's record over ReadJobValue/WriteJobValue: the progress keys the engine
// reads and writes as numbers, and the names of the per-connection keys, built in one place.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

class JobStore;

inline constexpr int kBlocksPerJob = 10;

namespace jobkey {
// A job's own header lines ("Name: value") and cookies (lines of the Netscape cookie-file form),
// one item a line, enciphered like every value; every run of the job sends them again.
inline constexpr std::string_view kHeaders = "Headers";
inline constexpr std::string_view kCookies = "Cookies";
}  // namespace jobkey

// The name of connection k's key: ConnKey("beginpos", 3) is "beginpos3".
std::string ConnKey(std::string_view name, int k);

// Block k of a job: bytes [begin, end) of the file, of which done were written from begin on.
struct BlockRange {
  int64_t begin = 0;
  int64_t done = 0;
  int64_t end = 0;
  // The next offset to fetch.
  int64_t Next() const { return begin + done; }
  int64_t Missing() const { return end - begin - done; }
  bool operator==(const BlockRange&) const = default;
};

// The ten block slots of a job; a slot without "currsize<k>" holds no block.
using BlockList = std::array<std::optional<BlockRange>, kBlocksPerJob>;

// Reads one job's values.
class JobRecordView {
 public:
  JobRecordView(const JobStore& store, std::string jobKey)
      : view_(store), key_(std::move(jobKey)) {}

  const std::string& key() const { return key_; }

  // Any value as text; the default when the key is absent.
  std::string Text(std::string_view name, std::string_view def = {}) const;
  // A value read as a whole number; the default when absent or not a number.
  int64_t Integer(std::string_view name, int64_t def) const;

  // False before the file's size was first learned ("size" absent).
  bool SizeKnown() const;
  int64_t Size(int64_t def = 0) const { return Integer("size", def); }
  int64_t CurrSize() const { return Integer("currsize", 0); }
  // The job is complete when the texts of size and currsize agree.
  bool Complete() const;
  // "Phase" "4" marks a finished job.
  bool Finished() const;
  std::string LocalFile() const { return Text("LocalFile"); }

  std::optional<BlockRange> Block(int k) const;
  BlockList Blocks() const;

 private:
  const JobStore& view_;
  std::string key_;
};

// Reads and writes one job's values.
class JobRecord : public JobRecordView {
 public:
  JobRecord(JobStore& store, std::string jobKey)
      : JobRecordView(store, std::move(jobKey)), store_(store) {}

  void SetText(std::string_view name, std::string_view value);
  void SetInteger(std::string_view name, int64_t value);
  void SetSize(int64_t size) { SetInteger("size", size); }
  void SetCurrSize(int64_t total) { SetInteger("currsize", total); }
  void SetPhase(int phase) { SetInteger("Phase", phase); }
  void SetBlock(int k, const BlockRange& block);
  void SetBlockDone(int k, int64_t done) { SetInteger(ConnKey("currsize", k), done); }

 private:
  JobStore& store_;
};

}  // namespace halvoreen
