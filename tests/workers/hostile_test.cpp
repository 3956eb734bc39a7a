// Unusual and hostile servers: every job makes progress or ends with its reason, within a
// bounded number of requests, and never writes a wrong byte.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "store/translation.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "tests/support/require_root.h"
#include "workers/blocks.h"
#include "workers/ftpclient.h"
#include "workers/httpthread.h"
#include "workers/targetname.h"

namespace halvoreen {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

// Each case is one hostile HTTP mode. cut is handed to the peer along with the mode, split is the
// job's connection count, and maxRequests bounds how many requests the peer may see.
struct ServerCase {
  const char* mode;
  std::size_t cut;
  int split;
  int expectState;
  HaltReason expectHalt;  // the run's first halt (kNone for a job that completes)
  std::size_t maxRequests;
  // PrintTo makes gtest print only the mode name for a case.
  friend void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.mode; }
};

class HostileServerTest : public ::testing::TestWithParam<ServerCase> {
 protected:
  EngineHarness h_;
};

TEST_P(HostileServerTest, EndsWithProgressOrAReasonWithinBoundedRequests) {
  const ServerCase& c = GetParam();
  // 1,048,909 bytes, so the file is not a whole number of 64 KiB or 100,000-byte pieces.
  const std::string content = RandomBytes(1024 * 1024 + 333, 11);
  HostileHttpPeer peer(c.mode, content, c.cut);
  // Delay 0 removes the job's pauses between attempts.
  const std::string job = h_.AddJob(peer.url("/a"), c.split, 8192, {{"Delay", "0"}});
  const auto start = Clock::now();
  const int state = h_.Run(job, 60000);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto requests = peer.requests();
  std::size_t sent = 0;
  // Body bytes the peer sent across all requests are printed with the timing so the modes can be
  // compared.
  for (const auto& r : requests) sent += r.sent;
  std::printf("[ figures ] %s: state %d, %zu requests, %zu body bytes sent, %.2f s\n", c.mode,
              state, requests.size(), sent, seconds);
  EXPECT_EQ(state, c.expectState);
  EXPECT_LE(requests.size(), c.maxRequests);
  // The listener keeps every halt of the job in a list, and the test checks the latest one against
  // the case.
  const auto& halts = h_.listener().halts[job];
  ASSERT_FALSE(halts.empty());
  EXPECT_EQ(halts.back(), c.expectHalt) << static_cast<int>(halts.back());
  const std::string file = h_.downloads() + "/a";
  // A completed job must match byte for byte. A stopped one must leave no final file and must have
  // logged the reason's translated text.
  if (c.expectState == kStateDone) {
    EXPECT_TRUE(ReadFile(file) == content) << "the file differs from the server's";
  } else {
    EXPECT_FALSE(std::filesystem::exists(file));
    // The reason is in the log.
    EXPECT_TRUE(h_.Logged(job, T(HaltText(c.expectHalt))));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HostileServerTest,
    ::testing::Values(
        // Replies cut after 100,000 bytes: each one's bytes are kept (11 data requests).
        ServerCase{"early-close", 100000, 1, kStateDone, HaltReason::kNone, 30},
        // Every 206 reply capped at 64 KiB, as HTTP allows.
        ServerCase{"capped", 64 * 1024, 2, kStateDone, HaltReason::kNone, 80},
        // 206 without Content-Length (chunked) but with the right Content-Range.
        ServerCase{"chunked206", 0, 3, kStateDone, HaltReason::kNone, 30},
        // A server without ranges, or without a length: connection 0 alone, once.
        ServerCase{"no-ranges", 0, 4, kStateDone, HaltReason::kNone, 6},
        ServerCase{"no-length", 0, 4, kStateDone, HaltReason::kNone, 6},
        // The first request answered with a chunked 200: a file of unknown length, fetched by
        // that request alone.
        ServerCase{"chunked200", 0, 1, kStateDone, HaltReason::kNone, 1},
        ServerCase{"bad-range", 0, 1, kStateStop, HaltReason::kBadReply, 20},
        // /a -> /b -> /c -> /b: twenty hops at most.
        ServerCase{"loop", 0, 1, kStateStop, HaltReason::kEndlessRedirects, 22},
        ServerCase{"other-scheme", 0, 1, kStateStop, HaltReason::kBadRedirect, 2},
        // Header lines without end: cut at the header limit, ten times.
        ServerCase{"huge-header", 4 * 1024 * 1024, 1, kStateStop, HaltReason::kBadReply, 10}),
    [](const ::testing::TestParamInfo<ServerCase>& info) {
      // gtest test names allow only letters, digits and underscores, so each '-' in a mode becomes
      // '_'.
      std::string name = info.param.mode;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

// The replaced retryDelay hook records each requested pause with its moment and turns the job's
// seconds into 100 ms each. The mutex guards delays between the hook's calls and the reads after
// the run.
TEST(HostileServerPause, FailedRequestsWaitTheJobsDelayAndStopAfterTen) {
  // A second of the delay lasts 100 ms here. Each delay asked for is noted with its moment: the
  // next one can only be asked for once the one before has been waited for.
  constexpr auto kSecond = std::chrono::milliseconds(100);
  std::mutex mutex;
  std::vector<std::pair<int, Clock::time_point>> delays;
  EngineHarness h;
  h.engine().retryDelay = [&](int seconds) {
    std::lock_guard lock(mutex);
    delays.emplace_back(seconds, Clock::now());
    return kSecond * seconds;
  };
  HostileHttpPeer peer("bad-range", RandomBytes(300000, 3));
  const std::string job = h.AddJob(peer.url("/a"), 1, 8192, {{"Delay", "1"}});
  EXPECT_EQ(h.Run(job, 60000), kStateStop);
  std::lock_guard lock(mutex);
  std::printf("[ figures ] bad-range with Delay 1: %zu requests, %zu delays\n",
              peer.requests().size(), delays.size());
  // Ten attempts of one request each, with the job's second between two attempts, waited for
  // in full.
  EXPECT_EQ(peer.requests().size(), 10u);
  // Nine pauses sit between ten attempts. Each one asks for the job's 1 s, not a doubled one, and
  // the recorded moments lie at least 100 ms apart.
  ASSERT_EQ(delays.size(), 9u);
  for (size_t i = 0; i < delays.size(); ++i) {
    EXPECT_EQ(delays[i].first, 1) << i;
    if (i > 0) {
      EXPECT_GE(delays[i].second - delays[i - 1].second, kSecond) << i;
    }
  }
  EXPECT_EQ(h.listener().halts[job].back(), HaltReason::kBadReply);
}

TEST(HostileServerPause, AnUnreachableServerEndsWithCannotConnect) {
  // RetryFor 0: ten attempts in a row; otherwise once nothing arrived for RetryFor (600 seconds
  // of 5 ms here).
  for (const char* retryFor : {"0", "600"}) {
    SCOPED_TRACE(retryFor);
    EngineHarness h;
    h.SetRetrySecond(std::chrono::milliseconds(5));
    // RetryFor is a BaseOption setting; 0 and 600 select the two ending lines checked below.
    h.SetSetting("BaseOption", "RetryFor", retryFor);
    const std::string job = h.AddJob("http://127.0.0.1:" + std::to_string(FreePort()) + "/f.bin", 2,
                                     8192, {{"Delay", "0"}});
    EXPECT_EQ(h.Run(job, 60000), kStateStop);
    EXPECT_EQ(h.listener().halts[job].back(), HaltReason::kCannotConnect);
    // Exactly one of the two ending lines is logged, depending on RetryFor.
    EXPECT_EQ(h.Logged(job, "10 attempts in a row failed, the connection ends"),
              std::string(retryFor) == "0");
    EXPECT_EQ(h.Logged(job, "Nothing was received for 600 seconds, the connection ends"),
              std::string(retryFor) != "0");
  }
}

TEST(HostileServerPause, NoRangesIsAWarningAndTheRowSaysSo) {
  EngineHarness h;
  const std::string content = RandomBytes(200000, 5);
  HostileHttpPeer peer("no-ranges", content);
  const std::string job = h.AddJob(peer.url("/f.bin"), 3);
  EXPECT_EQ(h.Run(job), kStateDone);
  EXPECT_TRUE(ReadFile(h.downloads() + "/f.bin") == content);
  bool warned = false;
  for (const std::string& text : h.LogTexts(job, "Warning"))
    warned = warned || text == T(HaltText(HaltReason::kNoResume));
  EXPECT_TRUE(warned);
  const JobRow* row = h.engine().RowOf(job);
  ASSERT_NE(row, nullptr);
  // The row's time-left column also shows that resume is not possible.
  EXPECT_TRUE(row->texts[kColTimeLeft].starts_with("No resume")) << row->texts[kColTimeLeft];
  // The first request's 200 was the whole file; the other connections asked for nothing.
  EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(HostileServerPause, ASlowLinkShowsProgressWithinAFractionOfASecond) {
  EngineHarness h;
  const std::string content = RandomBytes(300000, 13);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    // Only the request for bytes 1-2 is answered at full speed; every other reply trickles at 40
    // KiB/s.
    if (!(r.header("Range") == "bytes=1-2")) reply.rate = 40 * 1024;  // far below the flush size
    return reply;
  });
  const std::string job = h.AddJob(server.url("/slow.bin"), 1);
  ASSERT_TRUE(h.Start(job));
  const auto start = Clock::now();
  // The first nonzero currsize in the store marks when progress became visible.
  ASSERT_TRUE(h.loop().RunUntil(
      [&] { return std::stoll(h.store().ReadJobValue(job, "currsize", "0")) > 0; },
      std::chrono::seconds(20)));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("[ figures ] 40 KiB/s: first bytes counted after %.2f s\n", seconds);
  // 128 KiB at 40 KiB/s would take three seconds.
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(h.RunUntilEnded(job), kStateDone);
  EXPECT_TRUE(ReadFile(h.downloads() + "/slow.bin") == content);
}

TEST(HostileServerReferer, UserInformationNeverLeavesInTheReferer) {
  EngineHarness h;
  const std::string content = RandomBytes(100000, 9);
  HostileHttpPeer peer("ranges", content);
  // The second argument to peer.url puts alice:s3cret@ into the URL. Every request's Referer must
  // be the same URL without it.
  const std::string job = h.AddJob(peer.url("/f.bin", "alice:s3cret@"), 2);
  EXPECT_EQ(h.Run(job), kStateDone);
  const auto requests = peer.requests();
  ASSERT_FALSE(requests.empty());
  for (const auto& r : requests) {
    ASSERT_TRUE(r.headers.count("referer"));
    EXPECT_EQ(r.headers.at("referer"), peer.url("/f.bin")) << "no user information";
    EXPECT_EQ(r.headers.at("referer").find("s3cret"), std::string::npos);
  }
}

TEST(HostileServerNames, AServerNameTooLongForTheFileSystemIsShortenedKeepingItsExtension) {
  EngineHarness h;
  const std::string content = RandomBytes(50000, 12);
  HostileHttpPeer peer("ranges", content);
  // 296 'n's plus .tar.gz is 303 bytes, longer than one file name may be.
  const std::string name = std::string(296, 'n') + ".tar.gz";
  const std::string job = h.AddJob(peer.url("/" + name), 2);
  EXPECT_EQ(h.Run(job), kStateDone);
  const std::string local = h.Value(job, "Localfilename");
  // The shortened name is exactly kMaxFileNameBytes long and still ends in .gz.
  EXPECT_EQ(local.size(), kMaxFileNameBytes);
  EXPECT_TRUE(local.ends_with(".gz"));
  EXPECT_TRUE(ReadFile(h.downloads() + "/" + local) == content);
}

// A small tmpfs of its own as a target folder (root only), unmounted however the test ends.
class SmallFileSystem {
 public:
  // mounted_ records whether mount succeeded, which needs root. The destructor unmounts only in
  // that case, using MNT_DETACH so a busy mount still goes.
  explicit SmallFileSystem(const std::string& size)
      : mounted_(mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {}
  ~SmallFileSystem() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  std::string folder() const { return dir_.path() + "/"; }
  // Used space is allocated blocks minus free blocks, in units of the fragment size.
  int64_t usedBytes() const {
    struct statvfs fs {};
    statvfs(dir_.path().c_str(), &fs);
    return static_cast<int64_t>((fs.f_blocks - fs.f_bfree) * fs.f_frsize);
  }

 private:
  // Members are built in declaration order, so dir_ must come before mounted_, whose initializer
  // uses dir_.path().
  TempDir dir_{"halvoreen-smallfs"};
  bool mounted_;
};

// A job whose file cannot fit ends with the sizes in the log before anything is allocated.
void ExpectHaltedForSpace(EngineHarness& h, const std::string& job, const std::string& size) {
  // The halt must be the file error, and some Error line must hold the size as given, with
  // thousands separators, together with the word free.
  EXPECT_EQ(h.listener().halts[job].back(), HaltReason::kFileError);
  bool said = false;
  for (const std::string& text : h.LogTexts(job, "Error"))
    said = said || (text.find(size) != std::string::npos && text.find("free") != std::string::npos);
  EXPECT_TRUE(said) << "the log names the size " << size;
}

TEST(HostileServerSize, AnAbsurdSizeHaltsBeforeAnythingIsAllocated) {
  EngineHarness h;
  // The absurd-size peer declares 2^62 bytes, 4,611,686,018,427,387,904, for a 10,000-byte body.
  HostileHttpPeer peer("absurd-size", RandomBytes(10000, 14));
  const std::string job = h.AddJob(peer.url("/huge.bin"), 4, 8192, {{"Delay", "0"}});
  const auto start = Clock::now();
  EXPECT_EQ(h.Run(job, 30000), kStateStop);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("[ figures ] 2^62 bytes declared: %zu requests, %.2f s\n", peer.requests().size(),
              seconds);
  ExpectHaltedForSpace(h, job, "4,611,686,018,427,387,904");
  // At most two requests and no .qvd file show the halt comes before the partial file is made.
  EXPECT_LE(peer.requests().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(h.downloads() + "/huge.bin.qvd"));
}

TEST(HostileServerSize, AFileLargerThanTheTargetFileSystemHaltsOverHttpAndFtp) {
  REQUIRE_ROOT("mount a small file system");
  // 16m is the tmpfs size option: 16 MiB, less than both the 24 MiB HTTP file and the 5 GiB FTP
  // file below.
  SmallFileSystem small("16m");
  ASSERT_TRUE(small.mounted());
  {
    EngineHarness h;
    HostileHttpPeer peer("ranges", RandomBytes(24 * 1024 * 1024, 15));
    const std::string job =
        h.AddJob(peer.url("/mid.bin"), 4, 8192, {{"Delay", "0"}, {"Localpath", small.folder()}});
    EXPECT_EQ(h.Run(job, 30000), kStateStop);
    std::printf("[ figures ] 24 MiB over HTTP onto 16 MiB: %zu requests, %lld bytes used\n",
                peer.requests().size(), static_cast<long long>(small.usedBytes()));
    // 24 MiB is 24 × 1,048,576 = 25,165,824 bytes.
    ExpectHaltedForSpace(h, job, "25,165,824");
    EXPECT_FALSE(std::filesystem::exists(small.folder() + "mid.bin.qvd"));
  }
  {
    // 5 GiB that the server only claims: a sparse file costs its disk nothing.
    TempDir root;
    WriteFile(root.file("big.bin"), "");
    // 5LL << 30 is 5,368,709,120 bytes, the number the log must show.
    std::filesystem::resize_file(root.file("big.bin"), 5LL << 30);
    FtpPeer::Options options;
    options.root = root.path();
    FtpPeer ftp(options);
    EngineHarness h;
    const std::string job =
        h.AddJob(ftp.url("/big.bin"), 4, 8192, {{"Delay", "0"}, {"Localpath", small.folder()}});
    EXPECT_EQ(h.Run(job, 30000), kStateStop);
    std::printf("[ figures ] 5 GiB over FTP onto 16 MiB: %lld bytes used\n",
                static_cast<long long>(small.usedBytes()));
    ExpectHaltedForSpace(h, job, "5,368,709,120");
    EXPECT_FALSE(std::filesystem::exists(small.folder() + "big.bin.qvd"));
  }
  // After both jobs, less than 1 MiB in use on the small file system shows that neither job left
  // preallocated space behind.
  EXPECT_LT(small.usedBytes(), 1024 * 1024);
}

// The peak resident memory of this process so far.
std::size_t PeakKb() {
  // VmHWM is the process's peak resident size in kB. stoul skips the spaces after the label and
  // stops at the unit, and 0 comes back when the line is missing.
  std::istringstream status(ReadFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

TEST(HostileJobFile, AHugeReceiveBufferIsClampedToThePreferencesRange) {
  TempDir root;
  const std::string content = RandomBytes(300000, 16);
  WriteFile(root.file("f.bin"), content);
  FtpPeer::Options options;
  options.root = root.path();
  FtpPeer ftp(options);
  EngineHarness h;
  // A job file edited by hand: two gigabytes of receive buffer a connection.
  const std::string job = h.AddJob(ftp.url("/f.bin"), 2, 8192, {{"Buffer", "2000000000"}});
  // The peak is a high-water mark for the whole process, so growth is measured against the value
  // taken just before this run.
  const std::size_t before = PeakKb();
  EXPECT_EQ(h.Run(job), kStateDone);
  const std::size_t grown = PeakKb() - before;
  std::printf("[ figures ] Buffer 2,000,000,000 over FTP: peak grew by %zu KiB\n", grown);
  EXPECT_TRUE(ReadFile(h.downloads() + "/f.bin") == content);
  // Less than 64 MiB of growth, against two 2,000,000,000-byte buffers asked for, shows the buffer
  // size was clamped.
  EXPECT_LT(grown, 64u * 1024);
}

struct FtpCase {
  const char* mode;
  HaltReason expectHalt;
  friend void PrintTo(const FtpCase& c, std::ostream* os) { *os << c.mode; }
};

class HostileFtpTest : public ::testing::TestWithParam<FtpCase> {};

// Each mode must end in its expected reason, within the 120,000 ms run limit, after no more than
// ten sessions.
TEST_P(HostileFtpTest, EndsWithTheReasonAndBoundedLogins) {
  EngineHarness h;
  HostileFtpPeer peer(GetParam().mode);
  const std::string job = h.AddJob(peer.url("/f.bin"), 1, 8192, {{"Delay", "0"}});
  const auto start = Clock::now();
  EXPECT_EQ(h.Run(job, 120000), kStateStop);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string log = peer.log();
  // The first session is the peer's start-up check of its port.
  std::size_t sessions = 0;
  // Each find resumes one byte past the last match, so every CONNECT in the peer's log counts
  // once.
  for (std::size_t at = 0; (at = log.find("CONNECT", at)) != std::string::npos; ++at) ++sessions;
  --sessions;
  std::printf("[ figures ] ftp %s: %zu sessions, %.2f s\n", GetParam().mode, sessions, seconds);
  EXPECT_LE(sessions, 10u);
  EXPECT_EQ(h.listener().halts[job].back(), GetParam().expectHalt);
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileFtpTest,
                         ::testing::Values(FtpCase{"endless-multiline", HaltReason::kBadReply},
                                           FtpCase{"endless-line", HaltReason::kBadReply},
                                           FtpCase{"hostile-pasv", HaltReason::kBadReply}),
                         [](const ::testing::TestParamInfo<FtpCase>& info) {
                           std::string name = info.param.mode;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

TEST(HostileFtpRest, AServerWithoutRestEndsWithNoResumeAfterFewLogins) {
  EngineHarness h;
  TempDir root;
  WriteFile(root.file("f.bin"), RandomBytes(3 * 1024 * 1024, 4));
  FtpPeer::Options options;
  options.root = root.path();
  // rest false makes the server refuse REST.
  options.rest = false;
  // Slow enough for the other connections to take blocks, even on a loaded machine.
  options.rate = 256 * 1024;
  FtpPeer peer(options);
  const std::string job = h.AddJob(peer.url("/f.bin"), 3, 8192, {{"Delay", "0"}});
  EXPECT_EQ(h.Run(job, 60000), kStateStop);
  const std::string log = peer.log();
  std::size_t logins = 0;
  for (std::size_t at = 0; (at = log.find("USER ", at)) != std::string::npos; ++at) ++logins;
  std::printf("[ figures ] ftp without REST: %zu logins\n", logins);
  // Three connections may log in at most six times in all, and the first halt, not the last, must
  // be the missing resume.
  EXPECT_LE(logins, 6u);
  EXPECT_EQ(h.listener().halts[job].front(), HaltReason::kNoResume);
}

TEST(PassivePortTest, HostileNumbersGiveNoPort) {
  // Each reply text is paired with the port expected from it, where -1 means none. (4,1) gives
  // 4*256+1 = 1025. A byte above 255 or an overflowing number gives none. A 227 reply whose
  // numbers follow '=' instead of brackets still counts, and EPSV's port 0 is refused.
  const std::pair<const char*, int> cases[] = {
      {"227 Entering Passive Mode (127,0,0,1,4,1)", 1025},
      {"227 Entering Passive Mode (127,0,0,1,99999999999999999999,4294967296000)", -1},
      {"227 Entering Passive Mode (127,0,0,1,256,0)", -1},
      {"227 =127,0,0,1,255,255", 65535},
      {"227 no numbers", -1},
      {"229 Entering Extended Passive Mode (|||99999999999999999999|)", -1},
      {"229 Entering Extended Passive Mode (|||2121|)", 2121},
      {"229 Entering Extended Passive Mode (|||0|)", -1},
  };
  for (const auto& [text, port] : cases) {
    FtpReply reply;
    // atoi reads the leading 227 or 229 as the reply code and stops at the space.
    reply.code = std::atoi(text);
    // The text carries the CRLF that a reply line ends with.
    reply.text = std::string(text) + "\r\n";
    EXPECT_EQ(PassivePort(reply), port) << text;
  }
}

}  // namespace
}  // namespace halvoreen
