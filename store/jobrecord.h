#pragma once
// One job's record: the name of every key it holds, and a typed view over
// ReadJobValue/WriteJobValue through which the rest of the program reads and writes it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

class JobStore;

inline constexpr int kBlocksPerJob = 10;

// The keys of a job's record, each spelled as the job file holds it. The store finds a key in any
// case, but a new key is written as given here: a changed spelling changes every job file written
// from then on.
namespace jobkey {

// What the job fetches and where it puts it.
inline constexpr std::string_view kUrl = "URL";  // also the stem of URL<k>
inline constexpr std::string_view kLocalFile = "LocalFile";
inline constexpr std::string_view kLocalPath = "Localpath";
inline constexpr std::string_view kLocalFileName = "Localfilename";
inline constexpr std::string_view kNote = "note";

// How it fetches.
inline constexpr std::string_view kSplit = "split";
inline constexpr std::string_view kPriority = "Priority";
inline constexpr std::string_view kAtOnce = "atonce";
inline constexpr std::string_view kTimeout = "Timeout";
inline constexpr std::string_view kDelay = "Delay";
inline constexpr std::string_view kBuffer = "Buffer";
inline constexpr std::string_view kReferer = "HttpReferer";
inline constexpr std::string_view kUserAgent = "HttpUserAgent";
// A job's own header lines ("Name: value") and cookies (lines of the Netscape cookie-file form),
// one item a line, enciphered like every value; every run of the job sends them again.
inline constexpr std::string_view kHeaders = "Headers";
inline constexpr std::string_view kCookies = "Cookies";
// The job's own speed limit in KiB/s for all its connections together; absent or 0: none.
inline constexpr std::string_view kMaxSpeed = "MaxSpeed";

// When it may run.
inline constexpr std::string_view kScheduleDownload = "ScheduleDownload";
inline constexpr std::string_view kScheduleDownloadTime = "ScheduleDownloadTime";
inline constexpr std::string_view kScheduleHangUp = "ScheduleHangUp";
inline constexpr std::string_view kScheduleHangUpTime = "ScheduleHangUpTime";

// How far it got.
inline constexpr std::string_view kSize = "size";
inline constexpr std::string_view kCurrSize = "currsize";  // also the stem of currsize<k>
inline constexpr std::string_view kPhase = "Phase";
inline constexpr std::string_view kFileDate = "FileDate";
// The version of the remote file the job fetches (see workers/remoteversion.h).
inline constexpr std::string_view kRemoteVersion = "RemoteVersion";
// The identity of the partial file the job made (see workers/fileowner.h).
inline constexpr std::string_view kPartialFileId = "PartialFileId";

// What the finished file must hash to, "sha-256=HEX" (see store/checksum.h): the user's
// (Checksum) wins over the one the server named (ServerChecksum). ChecksumGot holds what the
// complete file hashed to when that differed; the job is then not finished and its file keeps
// its partial name. A program that knows none of these keys finishes such a job as any other.
inline constexpr std::string_view kChecksum = "Checksum";
inline constexpr std::string_view kServerChecksum = "ServerChecksum";
inline constexpr std::string_view kChecksumGot = "ChecksumGot";

// The job's row and view slot in this run of the program.
inline constexpr std::string_view kLogoNum = "LogoNum";
inline constexpr std::string_view kJobNameAddr = "JobNameAddr";

// Read by the info pane's rows of times and speeds and written by nothing: they stay empty.
inline constexpr std::string_view kUnwritten = "1";

// Stems of connection k's keys, numbered by ConnKey. The address parts: URL<k> (kUrl),
// Server<k>, Port<k>, username<k>, password<k>, serverpath<k>, serverfilename<k>.
inline constexpr std::string_view kServer = "Server";
inline constexpr std::string_view kPort = "Port";
inline constexpr std::string_view kUser = "username";
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kServerPath = "serverpath";
inline constexpr std::string_view kServerFileName = "serverfilename";
// An accepted redirect's address is ReUrl<k>; its parts are the stems above after this prefix
// (ReServer<k>, ..., Reserverfilename<k>).
inline constexpr std::string_view kRedirectUrl = "ReUrl";
inline constexpr std::string_view kRedirectPrefix = "Re";
// The proxy of each connection, by name from the proxy list.
inline constexpr std::string_view kProxyHttp = "ProxyHttp";
inline constexpr std::string_view kProxyFtp = "ProxyFtp";
// Block k of the file: beginpos<k>, currsize<k> (kCurrSize), endpos<k>.
inline constexpr std::string_view kBeginPos = "beginpos";
inline constexpr std::string_view kEndPos = "endpos";

}  // namespace jobkey

// The name of connection k's key: ConnKey(jobkey::kBeginPos, 3) is "beginpos3".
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

// The ten block slots of a job; a slot without currsize<k> holds no block.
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
  int64_t Size(int64_t def = 0) const { return Integer(jobkey::kSize, def); }
  int64_t CurrSize() const { return Integer(jobkey::kCurrSize, 0); }
  // The job is complete when the texts of size and currsize agree.
  bool Complete() const;
  // Phase "4" marks a finished job.
  bool Finished() const;
  std::string Url() const { return Text(jobkey::kUrl); }
  std::string LocalFile() const { return Text(jobkey::kLocalFile); }
  // The job's view slot; -1 when it has none.
  int LogoNum() const;

  std::optional<BlockRange> Block(int k) const;
  // The bytes block k counts as written (0 when it holds no block).
  int64_t BlockDone(int k) const { return Integer(ConnKey(jobkey::kCurrSize, k), 0); }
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
  void SetSize(int64_t size) { SetInteger(jobkey::kSize, size); }
  void SetCurrSize(int64_t total) { SetInteger(jobkey::kCurrSize, total); }
  void SetPhase(int phase) { SetInteger(jobkey::kPhase, phase); }
  void SetBlock(int k, const BlockRange& block);
  void SetBlockDone(int k, int64_t done) { SetInteger(ConnKey(jobkey::kCurrSize, k), done); }

 private:
  JobStore& store_;
};

}  // namespace halvoreen
