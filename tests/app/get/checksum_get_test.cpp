// Checksums end to end: the server's Repr-Digest and the user's --checksum verified once the last
// block is written, a mismatch that keeps the partial file, a stop during the verification, and
// --verify of a finished job.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <mutex>

#include "store/checksum.h"
#include "store/jobrecord.h"
#include "tests/app/get/get_fixture.h"
#include "workers/filehash.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Base64(const std::string& bytes) {
  // Standard base64 with padding. Each three input bytes form 24 bits, read as four 6-bit indexes
  // from bit 18 down.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // The loop takes only full triples; one or two leftover bytes are padded below.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    // One leftover byte gives two characters and "==". For example, 0xFF becomes v = 0xFF0000,
    // with indexes 63 and 48, so "/w==".
    out += std::string{kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out +=
        std::string{kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

std::string Raw(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string ReprDigest(const std::string& content) {
  // The hex digest is turned back into raw bytes and base64-encoded inside colons, as in the
  // Repr-Digest header's byte-sequence form.
  return "sha-256=:" + Base64(Raw(HashBytes(content, ChecksumAlgo::kSha256))) + ":";
}

class ChecksumGetTest : public GetTest {
 protected:
  // Reads the first job of the job file as saved on disk. It returns an empty string if the file
  // does not load or holds no job.
  std::string Value(std::string_view key) const {
    std::atomic<bool> stop{false};
    JobStore store(stop);
    if (!store.Load(JobFile()) || store.ListJobs().empty()) return {};
    return JobRecordView(store, store.ListJobs()[0]).Text(key);
  }
};

// A server that names the file's digest on every reply; flip: the first range reply that does
// not start at 0 has 64 of its bytes inverted.
class DigestServer {
 public:
  DigestServer(std::string content, bool flip, size_t rate = 0)
      : content_(std::move(content)), flip_(flip), rate_(rate) {}
  ScriptedHttpServer server{[this](const Request& r) { return Answer(r); }};

 private:
  Reply Answer(const Request& r) {
    // Reply::File answers the request's Range. The digest is always that of the whole content.
    Reply reply = Reply::File(r, content_);
    reply.Header("Repr-Digest", ReprDigest(content_));
    reply.rate = rate_;
    // The lock guards flipped_, so only one reply is ever altered.
    std::lock_guard lock(mutex_);
    if (flip_ && !flipped_ && reply.status == 206 && reply.body.size() > 1000 &&
        ParseRange(r.header("Range"))->first > 0) {
      flipped_ = true;
      // Inverts bytes 100 to 163 of the body: the length is unchanged, and only the digest can
      // catch it.
      for (size_t i = 100; i < 164; ++i) reply.body[i] = static_cast<char>(~reply.body[i]);
    }
    return reply;
  }

  const std::string content_;
  const bool flip_;
  const size_t rate_;
  std::mutex mutex_;
  bool flipped_ = false;
};

TEST_F(ChecksumGetTest, TheServersReprDigestIsVerifiedAndNoDigestIsAskedFor) {
  // Large and slow enough that the other connections take parts of the file.
  const std::string content = RandomBytes(6 * 1024 * 1024, 31);
  DigestServer peer(content, false, 1024 * 1024);
  std::string out;
  ASSERT_EQ(Get({"-v", "-n", "4", "-d", Dir(), peer.server.url("/r.bin")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(Dir() + "/r.bin"), content);
  EXPECT_FALSE(fs::exists(Dir() + "/r.bin.qvd"));
  // The program reports the checksum as the algorithm's name, =, and the hex digest; the record
  // and the output below use the same form.
  const std::string sum = "sha-256=" + HashBytes(content, ChecksumAlgo::kSha256);
  EXPECT_EQ(Value(jobkey::kServerChecksum), sum);
  EXPECT_NE(out.find("Checksum verified: " + sum), std::string::npos) << out;
  // More than one request shows the other connections took part.
  EXPECT_GT(peer.server.request_count(), 1u);
  for (const Request& r : peer.server.requests()) {
    EXPECT_FALSE(r.has_header("Want-Digest")) << r.head;
    EXPECT_FALSE(r.has_header("Want-Repr-Digest")) << r.head;
  }
}

TEST_F(ChecksumGetTest, FlippedBytesInOneRangeKeepThePartialFileAndExitWithTheirStatus) {
  const std::string content = RandomBytes(6 * 1024 * 1024, 32);
  DigestServer peer(content, true, 1024 * 1024);
  std::string out;
  // The final name must not exist; only the partial file is kept.
  ASSERT_EQ(Get({"-n", "4", "-d", Dir(), peer.server.url("/f.bin")}, &out), 13) << out;
  EXPECT_FALSE(fs::exists(Dir() + "/f.bin"));
  ASSERT_TRUE(fs::exists(Dir() + "/f.bin.qvd"));
  EXPECT_NE(ReadFile(Dir() + "/f.bin.qvd"), content);
  const std::string expected = "sha-256=" + HashBytes(content, ChecksumAlgo::kSha256);
  // The "got" value is the hash of the partial file on disk, so the message must name what was
  // actually written.
  const std::string got =
      "sha-256=" + HashBytes(ReadFile(Dir() + "/f.bin.qvd"), ChecksumAlgo::kSha256);
  EXPECT_NE(out.find("Checksum mismatch: expected " + expected + ", got " + got), std::string::npos)
      << out;
  EXPECT_EQ(out.find(Dir() + "/f.bin\n"), std::string::npos) << out;  // never called done
  EXPECT_NE(Value(jobkey::kPhase), "4");
  EXPECT_EQ(Value(jobkey::kChecksumGot), got);
  // A later run verifies again and says the same.
  out.clear();
  // A run with only the address resumes the same job and verifies it again.
  EXPECT_EQ(Get({peer.server.url("/f.bin")}, &out), 13) << out;
  EXPECT_TRUE(fs::exists(Dir() + "/f.bin.qvd"));
}

TEST_F(ChecksumGetTest, EveryAlgorithmOfTheUsersChecksumRightAndWrong) {
  const std::string content = RandomBytes(300 * 1000, 33);
  // The server's own (wrong) digest loses to the user's.
  const std::string other = RandomBytes(1000, 34);
  // The server's Repr-Digest names other's hash, which never matches content; only the user's
  // checksum decides.
  ScriptedHttpServer server([&](const Request& r) {
    return Reply::File(r, content).Header("Repr-Digest", ReprDigest(other));
  });
  const ChecksumAlgo algos[] = {ChecksumAlgo::kMd5, ChecksumAlgo::kSha1, ChecksumAlgo::kSha256,
                                ChecksumAlgo::kSha512};
  int n = 0;
  for (const ChecksumAlgo algo : algos) {
    for (const bool right : {true, false}) {
      // Four algorithms, each right then wrong, give eight jobs, a0 to a7, each with its own file.
      const std::string name = "a" + std::to_string(n++) + ".bin";
      const std::string sum =
          std::string(ChecksumAlgoName(algo)) + "=" + HashBytes(right ? content : other, algo);
      std::string out;
      EXPECT_EQ(Get({"-n", "3", "--checksum=" + sum, "-d", Dir(), server.url("/" + name)}, &out),
                right ? 0 : 13)
          << sum << "\n"
          << out;
      EXPECT_EQ(fs::exists(Dir() + "/" + name), right) << sum;
      EXPECT_EQ(fs::exists(Dir() + "/" + name + ".qvd"), !right) << sum;
    }
  }
}

TEST_F(ChecksumGetTest, AStopDuringTheVerificationKeepsTheJobAndTheNextRunVerifiesAgain) {
  const std::string content = RandomBytes(3 * 1024 * 1024, 35);
  DigestServer peer(content, false);
  const std::string gate = sandbox_.path("gate");
  // The verification's reads wait at the gate: the stop comes while it runs, whatever the pace.
  auto p = Start({"-v", "-n", "2", "-d", Dir(), peer.server.url("/s.bin")}, "s.log",
                 {{"LD_PRELOAD", kFaultShim}, {"HALVOREEN_FAULT_READ_GATE", gate}});
  ASSERT_TRUE(
      WaitUntil([&] { return p->log().find("Verifying the checksum") != std::string::npos; }, 60s))
      << p->log();
  // The interrupt arrives while the reads are still held at the gate.
  kill(p->pid(), SIGINT);
  ASSERT_TRUE(
      WaitUntil([&] { return p->log().find("Cancelled by user") != std::string::npos; }, 30s))
      << p->log();
  // The gate opens only after the cancel is logged, so the verification cannot finish first.
  WriteFile(gate, "");
  ASSERT_EQ(p->WaitExit(30s).value_or(-1), 130) << p->log();
  EXPECT_NE(p->log().find("verification stopped"), std::string::npos) << p->log();
  EXPECT_FALSE(fs::exists(Dir() + "/s.bin"));
  EXPECT_TRUE(fs::exists(Dir() + "/s.bin.qvd"));
  EXPECT_NE(Value(jobkey::kPhase), "4");
  std::string out;
  // The rerun completes the verification from the kept partial file.
  ASSERT_EQ(Get({"-v", peer.server.url("/s.bin")}, &out), 0) << out;
  EXPECT_NE(out.find("Checksum verified"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(Dir() + "/s.bin"), content);
}

TEST_F(ChecksumGetTest, VerifyHashesAFinishedJobsFileAgainByAddressOrFile) {
  const std::string content = RandomBytes(500 * 1000, 36);
  ScriptedHttpServer server(ServeFile(content));
  const std::string url = server.url("/v.bin");
  const std::string file = Dir() + "/v.bin";
  std::string out;
  ASSERT_EQ(Get({"-d", Dir(), url}, &out), 0) << out;
  // No checksum known yet.
  EXPECT_EQ(Get({"--verify", url}, &out), 14) << out;
  EXPECT_EQ(Get({"--verify", Dir() + "/none.bin"}, &out), 14) << out;
  const std::string sum = "sha-1=" + HashBytes(content, ChecksumAlgo::kSha1);
  // The checksum given with --verify is stored in the job and used by later runs.
  ASSERT_EQ(Get({"--verify", "--checksum", sum, url}, &out), 0) << out;
  EXPECT_NE(out.find(file + "\n"), std::string::npos) << out;
  EXPECT_EQ(Value(jobkey::kChecksum), sum);
  // The job keeps it: by its file now, then with the file changed on disk.
  ASSERT_EQ(Get({"--verify", file}, &out), 0) << out;
  std::string changed = content;
  // One inverted byte keeps the length the same, so only the hash tells the change.
  changed[1234] = static_cast<char>(~changed[1234]);
  WriteFile(file, changed);
  EXPECT_EQ(Get({"--verify", file}, &out), 13) << out;
  EXPECT_NE(out.find("Checksum mismatch: expected " + sum), std::string::npos) << out;
  EXPECT_EQ(ReadFile(file), changed);  // left as it is
}

}  // namespace
}  // namespace halvoreen
