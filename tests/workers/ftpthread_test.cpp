// The FTP worker against real servers on 127.0.0.1 (pyftpdlib): whole downloads, the kept
// control connection, the ABOR at a block's end, the three ways of learning the size, the
// decoded path, the file date, the connect loop, halts, and a stopped job that resumes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/support/engine_harness.h"
#include "tests/support/ftp_peer.h"
#include "tests/support/ftp_proxy_peer.h"

namespace halvoreen::test {
namespace {

// Counts non-overlapping occurrences of what in text. Each search resumes just past the previous
// match, so "aa" is found twice in "aaaa", not three times.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

// Each test gets its own served folder in files_ and its own engine in h_. The helpers below read
// h_'s listener log and keep entries by job key, by the connection index held in an entry's value,
// and by level. h_ is mutable so those const helpers can use it.
class FtpWorkerTest : public ::testing::Test {
 protected:
  // A file of n random bytes in the served folder; its SHA-256.
  std::string Serve(const std::string& name, size_t n, unsigned seed = 7) {
    // The file is written before any server starts, and the returned hash is what a test compares
    // the downloaded copy against.
    WriteText(files_.file(name), RandomBytes(n, seed));
    return Sha256OfFile(files_.file(name));
  }
  // The dialogue of one connection as the worker logged it: "<<- " and "->> " entries, in order.
  std::vector<std::string> Traffic(const std::string& job, int p, const std::string& level) const {
    std::vector<std::string> out;
    // Entries keep the listener's order, so a test can look at the command that follows another.
    // "<<- " holds what the worker sent and "->> " what the server replied.
    for (const LogEntry& e : h_.listener().log) {
      if (e.jobKey == job && e.value == p && e.level == level) out.push_back(e.text);
    }
    return out;
  }
  std::vector<std::string> Sent(const std::string& job, int p = 0) const {
    return Traffic(job, p, "<<- ");
  }
  bool SentStartingWith(const std::string& job, const std::string& prefix, int p = 0) const {
    // rfind with position 0 only matches at the start, so this is a prefix test on each sent
    // command.
    for (const std::string& s : Sent(job, p))
      if (s.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Texts logged at a level for connection p.
  std::vector<std::string> At(const std::string& job, const std::string& level, int p = 0) const {
    return Traffic(job, p, level);
  }
  // A job record that already has two untouched blocks of a file of size bytes, run by one
  // connection: connection 0 fetches block 0 and then takes over the idle connection's block 1.
  std::string TwoBlockJob(const std::string& url, const std::string& name, int64_t size) {
    // The .qvd partial file is created at full length, all zero bytes, to go with currsize 0 in
    // the record below.
    const std::string local = h_.downloads() + "/" + name;
    WriteText(local + ".qvd", std::string(static_cast<size_t>(size), '\0'));
    // Block 0 is [0, half) and block 1 is [half, size). For size 2,000,000 that puts block 1 at
    // 1,000,000, which is the REST value the next test expects; an odd size leaves the extra byte
    // to block 1.
    const int64_t half = size / 2;
    return h_.AddJob(url, 1, 8192,
                     {{"LocalFile", local},
                      {"Localfilename", name},
                      {"size", std::to_string(size)},
                      {"currsize", "0"},
                      {"currsize0", "0"},
                      {"beginpos0", "0"},
                      {"endpos0", std::to_string(half)},
                      {"currsize1", "0"},
                      {"beginpos1", std::to_string(half)},
                      {"endpos1", std::to_string(size)}});
  }

  TempDir files_{"halvoreen-ftpfiles"};
  mutable EngineHarness h_;
};

// Four connections fetch a 3,000,000-byte file from a server that requires a login. The checks
// cover the finished file, the job record and every place the password could be logged.
TEST_F(FtpWorkerTest, DownloadsWithSeveralConnectionsAndMasksThePassword) {
  const std::string sha = Serve("f.bin", 3'000'000);
  FtpPeer server({.root = files_.path(), .user = "joe", .password = "s3cret", .anonymous = false});
  const std::string job = h_.AddJob(server.url("/f.bin"), 4);
  ASSERT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/f.bin"), sha);
  // Once done, the partial .qvd file is gone and the record's currsize equals the whole size.
  EXPECT_FALSE(std::filesystem::exists(h_.downloads() + "/f.bin.qvd"));
  EXPECT_EQ(h_.Value(job, "Phase"), "4");
  EXPECT_EQ(h_.Value(job, "currsize"), "3000000");

  // Every connection logged in once; the password is never in the log.
  int logins = 0;
  // Each connection may log in at most once. The server must have seen exactly as many USER joe
  // commands as the worker logged, so no login goes unlogged.
  for (int p = 0; p < 4; ++p) {
    int users = 0;
    for (const std::string& s : Sent(job, p)) {
      if (s.rfind("USER ", 0) == 0) ++users;
      if (s.rfind("PASS ", 0) == 0) {
        EXPECT_EQ(s, "PASS ********\r\n");
      }
    }
    EXPECT_LE(users, 1) << "connection " << p;
    logins += users;
  }
  EXPECT_EQ(Count(server.log(), "<- USER joe"), static_cast<size_t>(logins));
  for (const LogEntry& e : h_.listener().log)
    EXPECT_EQ(e.text.find("s3cret"), std::string::npos) << e.text;
  // The job's stored log (what the log pane shows) has the dialogue with the PASS line masked.
  const auto* stored =
      h_.engine().logs().StoredLines(std::atoi(h_.Value(job, "LogoNum").c_str()), 0);
  ASSERT_NE(stored, nullptr);
  bool maskedPass = false, user = false;
  for (const std::string& line : *stored) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    maskedPass = maskedPass || line.ends_with(" PASS ********");
    user = user || line.ends_with(" USER joe");
  }
  EXPECT_TRUE(maskedPass);
  EXPECT_TRUE(user);
  // The first connection shows the whole dialogue.
  const std::vector<std::string> sent = Sent(job);
  // USER being sent[0] shows that nothing is sent on connection 0 before the login.
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(sent[0], "USER joe\r\n");
  EXPECT_TRUE(SentStartingWith(job, "SIZE f.bin"));
  EXPECT_TRUE(SentStartingWith(job, "RETR f.bin"));
  EXPECT_TRUE(h_.Logged(job, "Receiving data..."));
  EXPECT_TRUE(h_.Logged(job, "Connection Type: Direct Connection 0"));
  EXPECT_TRUE(
      h_.Logged(job, "Connect to host (127.0.0.1:" + std::to_string(server.port()) + ") ..."));
}

// One connection fetches two 1,000,000-byte blocks. Block 0 stops where block 1 begins, and the
// same control connection then serves block 1.
TEST_F(FtpWorkerTest, BlocksOfOneWorkerShareOneLoginAndEndWithAbor) {
  const int64_t size = 2'000'000;
  const std::string sha = Serve("two.bin", size);
  FtpPeer server({.root = files_.path()});
  const std::string job = TwoBlockJob(server.url("/two.bin"), "two.bin", size);
  ASSERT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/two.bin"), sha);
  const std::string log = server.log();
  // One USER and one QUIT for two RETRs means the login is kept across blocks. Only block 0 needs
  // ABOR, since block 1 runs to the end of the file.
  EXPECT_EQ(Count(log, "<- USER "), 1u) << log;
  EXPECT_EQ(Count(log, "<- RETR "), 2u);
  EXPECT_EQ(Count(log, "<- ABOR"), 1u);
  EXPECT_EQ(Count(log, "<- REST 1000000"), 1u);
  // The block cut at its end: ABOR, the transfer's reply, then the abort's.
  const std::vector<std::string> sent = Sent(job);
  const auto abor = std::find(sent.begin(), sent.end(), "ABOR\r\n");
  ASSERT_NE(abor, sent.end());
  ASSERT_NE(abor + 1, sent.end());
  EXPECT_EQ(*(abor + 1), "SIZE two.bin\r\n");  // the next iteration goes on without logging in
  EXPECT_EQ(Count(log, "<- QUIT"), 1u);
}

TEST_F(FtpWorkerTest, ControlConnectionDroppedBetweenBlocksLogsInAgain) {
  const int64_t size = 1'500'000;
  const std::string sha = Serve("drop.bin", size);
  // dropAfterAbort makes the server close the control connection after its first abort, so the
  // worker has to connect and log in a second time for block 1.
  QuirkyFtpPeer server({.root = files_.path(), .dropAfterAbort = 1});
  const std::string job = TwoBlockJob(server.url("/drop.bin"), "drop.bin", size);
  ASSERT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/drop.bin"), sha);
  EXPECT_EQ(Count(server.log(), "<- USER "), 2u) << server.log();
  int connects = 0;
  for (const std::string& t : At(job, "Info"))
    connects += t == "Connect to host (127.0.0.1:" + std::to_string(server.port()) + ") ...";
  EXPECT_EQ(connects, 2);
}

TEST_F(FtpWorkerTest, AFileOfZeroBytesIsWrittenAfterTwoRefusals) {
  WriteText(files_.file("zeros.bin"), std::string(900'000, '\0'));
  const std::string sha = Sha256OfFile(files_.file("zeros.bin"));
  FtpPeer server({.root = files_.path()});
  const std::string job = h_.AddJob(server.url("/zeros.bin"), 1);
  ASSERT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/zeros.bin"), sha);
  // The first buffer of a transfer that is all zeros is refused twice, each time with ABOR.
  EXPECT_EQ(Count(server.log(), "<- ABOR"), 2u);
  // Both refusals happen within the first login: the server log holds only one USER.
  EXPECT_EQ(Count(server.log(), "<- USER "), 1u);
}

TEST_F(FtpWorkerTest, WithoutSizeTheTransferStartReplyGivesTheSize) {
  const std::string sha = Serve("nosize.bin", 700'000);
  // size_command false makes the server refuse SIZE, which leaves the size to be read from the
  // reply that starts the transfer.
  FtpPeer server({.root = files_.path(), .size_command = false});
  const std::string job = h_.AddJob(server.url("/nosize.bin"), 2);
  ASSERT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/nosize.bin"), sha);
  EXPECT_EQ(h_.Value(job, "size"), "700000");
  // SIZE refused, then a retrieval whose start reply names the size and which is aborted at once.
  const std::vector<std::string> sent = Sent(job);
  auto size = std::find(sent.begin(), sent.end(), "SIZE nosize.bin\r\n");
  ASSERT_NE(size, sent.end());
  auto retr = std::find(size, sent.end(), "RETR nosize.bin\r\n");
  ASSERT_NE(retr, sent.end());
  ASSERT_NE(retr + 1, sent.end());
  // The RETR used only to learn the size is aborted by the very next command.
  EXPECT_EQ(*(retr + 1), "ABOR\r\n");
  bool replyWithSize = false;
  for (const std::string& r : At(job, "->> "))
    replyWithSize = replyWithSize || r.find("(700000 bytes)") != std::string::npos;
  EXPECT_TRUE(replyWithSize);
}

TEST_F(FtpWorkerTest, WithoutAnySizeTheJobHaltsWithFileNotExist) {
  Serve("unknown.bin", 50'000);
  // With size_in_reply also false, neither source gives a size. The job stops before any partial
  // file is created, and no size is stored.
  FtpPeer server({.root = files_.path(), .size_command = false, .size_in_reply = false});
  const std::string job = h_.AddJob(server.url("/unknown.bin"), 3);
  ASSERT_EQ(h_.Run(job), kStateStop);
  EXPECT_TRUE(h_.Logged(job, "File not exist"));
  EXPECT_EQ(h_.Value(job, "size"), "");
  EXPECT_FALSE(std::filesystem::exists(h_.downloads() + "/unknown.bin.qvd"));
}

TEST_F(FtpWorkerTest, AMissingFileHaltsWithFileNotExist) {
  // The 50 ms retry second keeps any pause before the halt short.
  h_.SetRetrySecond(std::chrono::milliseconds(50));
  FtpPeer server({.root = files_.path(), .size_command = false});
  const std::string job = h_.AddJob(server.url("/missing.bin"), 2);
  ASSERT_EQ(h_.Run(job), kStateStop);
  EXPECT_TRUE(h_.Logged(job, "File not exist"));
}

// The URL's %20 is first sent as it stands. When SIZE for it fails, the decoded name follows at
// once, and only the decoded name is ever retrieved.
TEST_F(FtpWorkerTest, AnEncodedNameUnknownToTheServerFallsBackToThePlainName) {
  const std::string sha = Serve("a b.bin", 400'000);
  FtpPeer server({.root = files_.path()});
  const std::string job = h_.AddJob(server.url("/a%20b.bin"), 2);
  ASSERT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/a b.bin"), sha);
  const std::vector<std::string> sent = Sent(job);
  auto encoded = std::find(sent.begin(), sent.end(), "SIZE a%20b.bin\r\n");
  ASSERT_NE(encoded, sent.end());
  ASSERT_NE(encoded + 1, sent.end());
  EXPECT_EQ(*(encoded + 1), "SIZE a b.bin\r\n");
  EXPECT_TRUE(SentStartingWith(job, "RETR a b.bin"));
  EXPECT_FALSE(SentStartingWith(job, "RETR a%20b.bin"));
}

TEST_F(FtpWorkerTest, TheFileDateComesFromTheListing) {
  Serve("dated.bin", 100'000);
  std::tm t{};
  t.tm_year = 2020 - 1900;
  // tm_mon counts from 0, so 1 is February; the time becomes 2020-02-03 04:05 local.
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 4;
  t.tm_min = 5;
  // tm_isdst -1 lets mktime decide whether daylight saving applies to that date.
  t.tm_isdst = -1;
  // Access and modification times are both set to the same moment, so the listing's time is this
  // one.
  utimbuf times{std::mktime(&t), std::mktime(&t)};
  ASSERT_EQ(utime(files_.file("dated.bin").c_str(), &times), 0);
  FtpPeer server({.root = files_.path()});
  const std::string job = h_.AddJob(server.url("/dated.bin"), 1);
  ASSERT_EQ(h_.Run(job), kStateDone);
  // An entry older than half a year is listed with its year instead of its time.
  EXPECT_EQ(h_.Value(job, "FileDate"), "2020-02-03");
  EXPECT_TRUE(h_.Logged(job, "download date"));
  // The date comes from a LIST of the file, sent after switching to ASCII type.
  EXPECT_TRUE(SentStartingWith(job, "TYPE A"));
  EXPECT_TRUE(SentStartingWith(job, "LIST dated.bin"));
}

TEST_F(FtpWorkerTest, ARefusedListingGivesNoDate) {
  const std::string sha = Serve("nolist.bin", 100'000);
  // noList makes the server refuse LIST. The download still completes, and FileDate holds the "No
  // Date" text.
  QuirkyFtpPeer server({.root = files_.path(), .noList = true});
  const std::string job = h_.AddJob(server.url("/nolist.bin"), 1);
  ASSERT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(h_.Value(job, "FileDate"), "No Date");
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/nolist.bin"), sha);
}

TEST_F(FtpWorkerTest, AStoredSizeThatDiffersHaltsTheJob) {
  Serve("changed.bin", 100'000);
  FtpPeer server({.root = files_.path()});
  // The record already holds size 99999 while the server reports 100,000. The job stops and keeps
  // the stored value rather than taking the new one.
  const std::string job = h_.AddJob(server.url("/changed.bin"), 2, 8192, {{"size", "99999"}});
  ASSERT_EQ(h_.Run(job), kStateStop);
  EXPECT_TRUE(h_.Logged(job, "Remote file has been changed"));
  EXPECT_EQ(h_.Value(job, "size"), "99999");
}

TEST_F(FtpWorkerTest, AServerThatCannotBeReachedIsRetriedUntilStopped) {
  h_.SetRetrySecond(std::chrono::milliseconds(50));
  // The port from FreePort has no listener here, so every connect attempt fails.
  const int port = FreePort();
  const std::string job = h_.AddJob("ftp://127.0.0.1:" + std::to_string(port) + "/x.bin", 1);
  ASSERT_TRUE(h_.Start(job));
  ASSERT_TRUE(
      h_.loop().RunUntil([&] { return At(job, "Warning").size() >= 2; }, std::chrono::seconds(20)));
  h_.engine().StopJob(job);
  ASSERT_EQ(h_.RunUntilEnded(job), kStateStop);
  const std::vector<std::string> errors = At(job, "Error");
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Can't connect to host");
  // The job's delay first, then twice as long.
  const std::vector<std::string> warnings = At(job, "Warning");
  EXPECT_EQ(warnings[0], "Retrying in 1 s: Can't connect to host");
  EXPECT_EQ(warnings[1], "Retrying in 2 s: Can't connect to host");
  const std::vector<std::string> info = At(job, "Info");
  ASSERT_GE(info.size(), 2u);
  // The connection type is logged before the connect line.
  EXPECT_EQ(info[0], "Connection Type: Direct Connection 0");
  EXPECT_EQ(info[1], "Connect to host (127.0.0.1:" + std::to_string(port) + ") ...");
}

TEST_F(FtpWorkerTest, AStoppedJobResumesAfterARestartWithTheRightContent) {
  const int64_t size = 1'200'000;
  const std::string sha = Serve("slow.bin", size);
  // A rate of 200,000 bytes a second makes the 1,200,000-byte transfer last long enough to stop it
  // midway.
  FtpPeer server({.root = files_.path(), .rate = 200'000});
  const std::string job = h_.AddJob(server.url("/slow.bin"), 3);
  ASSERT_TRUE(h_.Start(job));
  auto received = [&] { return std::atoll(h_.Value(job, "currsize").c_str()); };
  // Stopping only after more than 150,000 bytes are counted leaves the second run a nonzero offset
  // to resume from.
  ASSERT_TRUE(h_.loop().RunUntil([&] { return received() > 150'000; }, std::chrono::seconds(30)));
  h_.engine().StopJob(job);
  ASSERT_EQ(h_.RunUntilEnded(job), kStateStop);
  EXPECT_TRUE(h_.Logged(job, "Cancelled by user"));
  const int64_t before = received();
  EXPECT_GT(before, 0);
  EXPECT_LT(before, size);
  EXPECT_TRUE(std::filesystem::exists(h_.downloads() + "/slow.bin.qvd"));
  // The next byte block 0 needs is its start plus what it has already received.
  const int64_t resumeAt = std::atoll(h_.Value(job, "beginpos0").c_str()) +
                           std::atoll(h_.Value(job, "currsize0").c_str());
  EXPECT_GT(resumeAt, 0);
  const size_t logBefore = server.log().size();

  // Restart brings the engine up again, and the same job key is run below against the same server
  // and downloads folder.
  h_.Restart();
  ASSERT_EQ(h_.Run(job, 90000), kStateDone);
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/slow.bin"), sha);
  // The second run went on where block 0 stopped, and did not list the date again.
  const std::string second = server.log().substr(logBefore);
  // The trailing newline keeps a longer number that begins with the same digits from counting as
  // this REST.
  EXPECT_EQ(Count(second, "<- REST " + std::to_string(resumeAt) + "\n"), 1u) << second;
  EXPECT_EQ(Count(second, "<- LIST"), 0u);
}

TEST_F(FtpWorkerTest, AnActiveDataConnectionFromAnotherAddressIsRefused) {
  // The server's data connection comes after a third party's from 127.0.0.2, which sends garbage
  // of the file's length to the port the PORT command named.
  const std::string content = RandomBytes(300'000, 17);
  WriteText(files_.file("a.bin"), content);
  TempDir peer("halvoreen-intruding-ftp");
  Process server(
      {"/usr/bin/python3", HALVOREEN_SOURCE_DIR "/tests/support/intruding_ftp.py", "--port-file",
       peer.file("port"), "--file", files_.file("a.bin"), "--intruder", "127.0.0.2", "--garbage",
       std::to_string(content.size()), "--log", peer.file("commands.log")},
      peer.file("peer.log"), {{"PYTHONUNBUFFERED", "1"}});
  const int port = server.WaitForPortFile(peer.file("port"));
  // The ProxyList entry named active is not used as a proxy by the FTP worker, but the passive
  // flag it carries puts the data connection in active mode, so the worker sends PORT.
  h_.SetSetting("ProxyList", "active", "127.0.0.1:1@HTTP <CONNECT>(^)[00]");
  std::map<std::string, std::string> keys{{"Delay", "0"}};
  // ProxyFtp0 through ProxyFtp9 all name that entry, and Delay 0 removes the pause between
  // attempts.
  for (int k = 0; k < 10; ++k) keys["ProxyFtp" + std::to_string(k)] = "active";
  const std::string job =
      h_.AddJob("ftp://127.0.0.1:" + std::to_string(port) + "/a.bin", 1, 8192, keys);
  ASSERT_EQ(h_.Run(job), kStateDone) << ReadText(peer.file("commands.log"));
  // Comparing with == keeps gtest from printing 300,000 bytes on failure. A match shows the third
  // party's garbage was not written.
  EXPECT_TRUE(ReadText(h_.downloads() + "/a.bin") == content) << "the third party's bytes landed";
  // INTRUDER in the script's log shows the third party really connected, so the refusal was
  // exercised.
  EXPECT_NE(ReadText(peer.file("commands.log")).find("INTRUDER"), std::string::npos);
  const std::vector<std::string> warnings = At(job, "Warning");
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "A data connection from another address than the server's was refused: "
                      "127.0.0.2"),
            warnings.end());
}

}  // namespace
}  // namespace halvoreen::test
