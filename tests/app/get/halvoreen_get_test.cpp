// halvoreen-get as a user runs it: exit codes, resume after a kill, the shared job file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/get/exitstatus.h"
#include "app/get/getoptions.h"
#include "app/get/getprogress.h"
#include "store/jobstore.h"
#include "store/numbers.h"
#include "tests/app/get/get_fixture.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;

TEST_F(GetTest, DownloadsAndReportsAFinishedJob) {
  TempDir www;
  const std::string content = RandomBytes(1500000, 4);
  WriteFile(www.file("g.bin"), content);
  NginxPeer nginx({www.path()});
  std::string out;
  ASSERT_EQ(Get({"-n", "4", "-d", Dir(), nginx.url("/g.bin")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(Dir() + "/g.bin"), content);
  // Without a terminal: log lines, no control characters.
  EXPECT_NE(out.find("Receiving data..."), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  // The job is in the shared job file, written as the add dialog writes it.
  std::atomic<bool> stop{false};
  JobStore store(stop);
  ASSERT_TRUE(store.Load(sandbox_.path("Halvoreen.job")));
  ASSERT_EQ(store.ListJobs().size(), 1u);
  const std::string job = store.ListJobs()[0];
  EXPECT_EQ(store.ReadJobValue(job, "split", ""), "4");
  EXPECT_EQ(store.ReadJobValue(job, "Phase", ""), "4");
  EXPECT_EQ(store.ReadJobValue(job, "URL9", ""), nginx.url("/g.bin"));
  EXPECT_EQ(store.ReadJobValue(job, "username0", ""), "anonymous");
  EXPECT_EQ(store.ReadJobValue(job, "ProxyHttp3", ""), "Direct Connection");
  // Every value belongs to a job: no late write of the run lands in a section without a name.
  EXPECT_EQ(ReadFile(sandbox_.path("Halvoreen.job")).find("[]"), std::string::npos);
  ASSERT_EQ(Get({nginx.url("/g.bin")}, &out), 0);
  EXPECT_NE(out.find("Already complete"), std::string::npos);
}

TEST_F(GetTest, KilledDownloadResumesToTheRightFile) {
  const std::string content = RandomBytes(6 * 1024 * 1024, 8);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 1024 * 1024;
    return reply;
  });
  // Flush the job file often so that a kill leaves progress behind.
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=64\r\n");
  {
    Process p({kGet, "-n", "4", "-d", Dir(), server.url("/k.bin")}, sandbox_.path("k.log"),
              {{"HALVOREEN_HOME", sandbox_.dir()}});
    // Killed once the job file counts bytes of the partial file.
    ASSERT_TRUE(WaitUntil([&] { return RecordedProgress() > 0; }, std::chrono::seconds(20)))
        << p.log();
    kill(p.pid(), SIGKILL);
    p.WaitExit(std::chrono::seconds(10));
  }
  server.SetHandler(ServeFile(content));
  std::string out;
  ASSERT_EQ(Get({server.url("/k.bin")}, &out), 0) << out;
  WriteFile(sandbox_.path("k.expected"), content);
  EXPECT_EQ(Sha256OfFile(Dir() + "/k.bin"), Sha256OfFile(sandbox_.path("k.expected")));
  EXPECT_EQ(ReadFile(Dir() + "/k.bin"), content);
}

TEST_F(GetTest, AKillWithALargeJobFileLeavesEveryJobAndRecentProgress) {
  // 2,000 stored jobs, and a flush volume that alone would rewrite the file dozens of times a
  // second: the writes are paced to about one a second.
  const std::string jobFile = sandbox_.path("Halvoreen.job");
  std::atomic<bool> stop{false};
  {
    JobStore stored(stop);
    for (int i = 0; i < 2000; ++i) {
      const std::string key = std::to_string(452925000000000LL + i);
      stored.AddJob(key);
      stored.WriteJobValue(key, "URL", "http://h/stored" + std::to_string(i));
      stored.WriteJobValue(key, "size", "1048576");
      stored.WriteJobValue(key, "currsize", std::to_string(i));
      stored.WriteJobValue(key, "Phase", "0");
    }
    ASSERT_TRUE(stored.Flush(jobFile));
  }
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=16\r\n");
  const std::string content = RandomBytes(16 * 1024 * 1024, 12);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 1024 * 1024;
    return reply;
  });
  auto version = [&] {
    struct stat st {};
    if (stat(jobFile.c_str(), &st) != 0) return std::string();
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  };
  int writes = 0;
  auto lastWrite = std::chrono::steady_clock::now();
  {
    Process p({kGet, "-n", "2", "-d", Dir(), server.url("/big.bin")}, sandbox_.path("big.log"),
              {{"HALVOREEN_HOME", sandbox_.dir()}});
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(Dir() + "/big.bin.qvd"); },
                          std::chrono::seconds(20)));
    std::string seen = version();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      const std::string now = version();
      if (now != seen) {
        seen = now;
        ++writes;
        lastWrite = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(p.pid(), SIGKILL);
    p.WaitExit(std::chrono::seconds(10));
  }
  const auto killedAfter = std::chrono::steady_clock::now() - lastWrite;
  EXPECT_GE(writes, 2) << "data kept arriving";
  EXPECT_LE(writes, 5) << "by volume alone there would be about 300";
  EXPECT_LT(killedAfter, std::chrono::milliseconds(1600)) << "the last flush was recent";

  JobStore back(stop);
  ASSERT_TRUE(back.Load(jobFile));
  const std::vector<std::string> jobs = back.ListJobs();
  ASSERT_EQ(jobs.size(), 2001u);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(back.ReadJobValue(jobs[i], "URL", ""), "http://h/stored" + std::to_string(i));
    ASSERT_EQ(back.ReadJobValue(jobs[i], "currsize", ""), std::to_string(i));
  }
  const int64_t done = IntegerOr(back.ReadJobValue(jobs[2000], "currsize", "0"), 0);
  EXPECT_GT(done, 0);
  EXPECT_LT(done, static_cast<int64_t>(content.size()));
}

TEST_F(GetTest, InterruptStopsTheJobAndKeepsItsProgress) {
  const std::string content = RandomBytes(8 * 1024 * 1024, 9);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 512 * 1024;
    return reply;
  });
  Process p({kGet, "-n", "2", "-d", Dir(), server.url("/i.bin")}, sandbox_.path("i.log"),
            {{"HALVOREEN_HOME", sandbox_.dir()}});
  // Interrupted once the first bytes are in the partial file: the interrupt records them.
  const auto written = [&] {
    std::ifstream partial(Dir() + "/i.bin.qvd", std::ios::binary);
    std::string start(4096, '\0');
    return partial.read(start.data(), 4096) && start == content.substr(0, 4096);
  };
  ASSERT_TRUE(WaitUntil(written, std::chrono::seconds(20))) << p.log();
  kill(p.pid(), SIGINT);
  EXPECT_EQ(p.WaitExit(std::chrono::seconds(30)).value_or(-1), 130) << p.log();
  std::atomic<bool> stop{false};
  JobStore store(stop);
  ASSERT_TRUE(store.Load(sandbox_.path("Halvoreen.job")));
  const std::string job = store.ListJobs().at(0);
  EXPECT_GT(std::stoll(store.ReadJobValue(job, "currsize", "0")), 0);
  EXPECT_EQ(store.ReadJobValue(job, "Phase", ""), "0");
}

TEST_F(GetTest, EachHaltHasItsMessageAndExitStatus) {
  const std::string content = RandomBytes(300000, 5);
  Reply sizeUnknown = Reply::Status(200);
  sizeUnknown.Header("Content-Type", "application/octet-stream");
  struct Case {
    std::string name;
    Handler handler;
    int status;
    std::string message;
  } cases[] = {
      {"missing", Always(Reply::Status(404, "no")), 5, "File not exist"},
      {"folder", Always(Reply::Redirect(302, "/files/")), 5, "The redirect URL is invalid"},
      // Every hop to a new address, without end.
      {"endless", [](const Request& r) { return Reply::Redirect(302, r.path() + "x"); }, 5,
       "The redirects do not end"},
      {"noranges",
       [&](const Request&) {
         Reply r = Reply::Status(200, content);
         r.Header("Content-Type", "application/octet-stream");
         return r;
       },
       // Fetched on one connection; the halt's text is a warning line.
       0, "This site doesn't support resume, Trovik halt"},
      {"unknown", Always(sizeUnknown), 6, "The actual size of downloading file is unknown"},
  };
  for (const Case& c : cases) {
    ScriptedHttpServer server(c.handler);
    std::string out;
    EXPECT_EQ(Get({"--delay", "1", "-d", Dir(), server.url("/" + c.name + ".bin")}, &out), c.status)
        << c.name << "\n"
        << out;
    const std::string said = c.status == 0 ? c.message : "halvoreen-get: " + c.message;
    EXPECT_NE(out.find(said), std::string::npos) << c.name << "\n" << out;
  }
}

TEST_F(GetTest, AFinishedFileThatCannotBeNamedIsAFileError) {
  const std::string content = RandomBytes(600000, 6);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 256 * 1024;
    return reply;
  });
  // Another file takes the name while the job downloads (one there before would give the job
  // another name).
  auto p = Start({"-d", Dir(), server.url("/n.bin")}, "n.log");
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(Dir() + "/n.bin.qvd"); },
                        std::chrono::seconds(20)));
  WriteFile(Dir() + "/n.bin", "someone else's file");
  EXPECT_EQ(p->WaitExit(std::chrono::seconds(60)).value_or(-1), 3) << p->log();
  EXPECT_NE(p->log().find("halvoreen-get: Can't rename the finished file to " + Dir() +
                          "/n.bin: File exists"),
            std::string::npos)
      << p->log();
  EXPECT_EQ(ReadFile(Dir() + "/n.bin"), "someone else's file");
  EXPECT_EQ(ReadFile(Dir() + "/n.bin.qvd"), content);
}

TEST_F(GetTest, AChangedRemoteFileIsReportedWhenTheJobResumes) {
  std::string content = RandomBytes(4 * 1024 * 1024, 7);
  // The first handler keeps its own copy: the file grows below while it may still be serving.
  ScriptedHttpServer server([content](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 256 * 1024;
    return reply;
  });
  Process p({kGet, "-n", "1", "-d", Dir(), server.url("/c.bin")}, sandbox_.path("c.log"),
            {{"HALVOREEN_HOME", sandbox_.dir()}});
  ASSERT_TRUE(WaitUntil([&] { return p.log().find("Receiving data...") != std::string::npos; },
                        std::chrono::seconds(20)));
  kill(p.pid(), SIGINT);
  ASSERT_EQ(p.WaitExit(std::chrono::seconds(30)).value_or(-1), 130) << p.log();
  content += "grown";
  server.SetHandler(ServeFile(content));
  std::string out;
  EXPECT_EQ(Get({server.url("/c.bin")}, &out), 7) << out;
  EXPECT_NE(out.find("halvoreen-get: Remote file has been changed"), std::string::npos) << out;
}

TEST_F(GetTest, UsageErrorsExitTwo) {
  std::string out;
  struct {
    std::vector<std::string> args;
  } usage[] = {{{}},
               {{"-n", "11", "http://h/a"}},
               {{"--bogus", "http://h/a"}},
               {{"HTTP://h/a.zip"}},
               {{"http://h"}},
               {{"-o", "../", "http://h/a"}},
               {{"--proxy", "nope", "http://h/a.zip"}}};
  for (const auto& u : usage) {
    EXPECT_EQ(Get(u.args, &out), 2) << out;
    EXPECT_NE(out.find("Usage: halvoreen-get"), std::string::npos) << out;
  }
}

struct HostileExit {
  const char* mode;
  int status;
  const char* said;  // a line halvoreen-get prints
};

TEST_F(GetTest, HostileServersEndWithTheirReasonAndStatus) {
  const HostileExit cases[] = {
      {"loop", kExitNotFound, "More than 20 redirects in a row"},
      {"bad-range", kExitBadReply, "The server's reply does not match the requested range"},
      {"huge-header", kExitBadReply, "The server's reply headers are longer than 65536 bytes"},
      {"no-ranges", kExitDone, "This site doesn't support resume, Trovik halt"},
      {"absurd-size", kExitFileError,
       "Not enough free space for the file: 4,611,686,018,427,387,904 bytes needed"},
  };
  for (const HostileExit& c : cases) {
    HostileHttpPeer peer(c.mode, RandomBytes(200000, 6));
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        Get({"-n", "2", "--delay", "0", "-d", Dir(), peer.url("/x" + std::string(c.mode))}, &out),
        c.status)
        << c.mode << "\n"
        << out;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ figures ] %s: exit in %.2f s after %zu requests\n", c.mode, seconds,
                peer.requests().size());
    EXPECT_NE(out.find(c.said), std::string::npos) << c.mode << "\n" << out;
  }
}

// Peak resident memory of a process, polled from /proc until it ends.
struct PeakWatch {
  std::size_t peakKb = 0;
  void Poll(pid_t pid) {
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0)
        peakKb = std::max<std::size_t>(peakKb, std::stoul(line.substr(6)));
  }
};

TEST_F(GetTest, AChunkedRangeReplyKeepsMemoryBounded) {
  // 64 MiB on one connection, every 206 reply chunked (no Content-Length).
  const std::string content = RandomBytes(64 * 1024 * 1024, 8);
  HostileHttpPeer peer("chunked206", content);
  Process p({kGet, "-q", "-n", "1", "-d", Dir(), peer.url("/big.bin")}, sandbox_.path("get.log"),
            {{"HALVOREEN_HOME", sandbox_.dir()}});
  PeakWatch watch;
  std::optional<int> rc;
  while (!(rc = p.WaitExit(std::chrono::milliseconds(20)))) watch.Poll(p.pid());
  std::printf("[ figures ] chunked 206, 64 MiB: exit %d, peak %zu KiB\n", *rc, watch.peakKb);
  EXPECT_EQ(*rc, 0) << p.log();
  EXPECT_TRUE(ReadFile(Dir() + "/big.bin") == content);
  EXPECT_LT(watch.peakKb, 48u * 1024) << "the reply is never held whole";
}

TEST_F(GetTest, AWorkerThatCannotBeReplacedEndsTheJob) {
  REQUIRE_ROOT("run the child as another user");
  // A user of its own: the thread limit counts every process of the user, and the other
  // thread-limit test may run beside this one.
  const uid_t uid = 54321;
  // The child may have two threads (the program and connection 0's worker; ThreadSanitizer adds
  // one of its own): the fresh worker that follows the first cut reply cannot start.
#if defined(__SANITIZE_THREAD__)
  const std::string kThreads = "3";
#else
  const std::string kThreads = "2";
#endif
  TempDir folder("halvoreen-nproc");
  const std::string& home = folder.path();
  std::filesystem::create_directories(home + "/dl");
  folder.GiveTo(uid, uid);
  HostileHttpPeer peer("early-close", RandomBytes(400000, 2), 50000);
  Process p({"prlimit", "--nproc=" + kThreads + ":" + kThreads, "setpriv",
             "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--clear-groups",
             kGet, "-n", "1", "--delay", "0", "-d", home + "/dl", peer.url("/r.bin")},
            sandbox_.path("get.log"), {{"HALVOREEN_HOME", home}});
  const auto start = std::chrono::steady_clock::now();
  const auto rc = p.WaitExit(std::chrono::seconds(30));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ figures ] worker not replaceable: exit %d after %.2f s\n", rc.value_or(-1),
              seconds);
  ASSERT_TRUE(rc) << "still running: " << p.log();
  EXPECT_EQ(*rc, kExitNetwork) << p.log();
  EXPECT_NE(p.log().find("No new connection could be started"), std::string::npos) << p.log();
}

TEST_F(GetTest, InterruptEndsTheProgramWhenNoThreadCanStart) {
  REQUIRE_ROOT("run the child as another user");
  const uid_t uid = 54322;  // not the other thread-limit test's user (see above)
  // Three threads: the program and two connections. With "cut", connection 0's reply is cut and
  // its fresh worker cannot start; connection 1 goes on. Either way more than the default
  // 512 KiB between job-file writes arrives, whose thread cannot start while both connections
  // run, and then the program is interrupted.
#if defined(__SANITIZE_THREAD__)
  const std::string kThreads = "4";
#else
  const std::string kThreads = "3";
#endif
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "connection 0 cut" : "both connections running");
    TempDir folder("halvoreen-nproc");
    const std::string& home = folder.path();
    std::filesystem::create_directories(home + "/dl");
    folder.GiveTo(uid, uid);
    const std::string content = RandomBytes(4 * 1024 * 1024, 3);
    ScriptedHttpServer server([&](const Request& r) {
      Reply reply = Reply::File(r, content);
      const std::string range = r.header("Range");
      // (Cut slowly: connection 1 begins its block before connection 0 fails.)
      if (cut && (range.empty() || range.rfind("bytes=0-", 0) == 0)) reply.drop_after = 50000;
      reply.rate = 256 * 1024;
      return reply;
    });
    Process p({"prlimit", "--nproc=" + kThreads + ":" + kThreads, "setpriv",
               "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--clear-groups",
               kGet, "-n", "2", "--delay", "0", "-d", home + "/dl", server.url("/s.bin")},
              sandbox_.path("get.log"), {{"HALVOREEN_HOME", home}});
    const std::string awaited = cut ? "No new connection could be started" : "Connection 1";
    ASSERT_TRUE(WaitUntil([&] { return p.log().find(awaited) != std::string::npos; },
                          std::chrono::seconds(30)))
        << p.log();
    // Interrupted once well over the half MiB checked below has been sent (what a connection
    // has not written yet when it stops is not counted).
    ASSERT_TRUE(
        WaitUntil([&] { return server.body_bytes_sent() > 900 * 1024; }, std::chrono::seconds(30)))
        << p.log();
    const auto start = std::chrono::steady_clock::now();
    kill(p.pid(), SIGINT);
    const auto rc = p.WaitExit(std::chrono::seconds(10));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ figures ] no thread can start (%s): exit %d %.2f s after the interrupt\n",
                cut ? "cut" : "running", rc.value_or(-1), seconds);
    ASSERT_TRUE(rc) << "still running: " << p.log();
    EXPECT_EQ(*rc, kExitInterrupted) << p.log();
    std::atomic<bool> stop{false};
    JobStore store(stop);
    ASSERT_TRUE(store.Load(home + "/Halvoreen.job"));
    EXPECT_GT(std::stoll(store.ReadJobValue(store.ListJobs().at(0), "currsize", "0")), 512 * 1024);
  }
}

TEST(GetOutputTest, ProgressLineAndLogLines) {
  EXPECT_EQ(ProgressLine::Compose(500, 1000, 100, 3),
            " 50%  500 B / 1000 B  100 B/s  left 00:00:05  connections 3");
  EXPECT_EQ(ProgressLine::Compose(int64_t{3} << 29, int64_t{3} << 30, 1536 * 1024, 10),
            " 50%  1.5 GiB / 3.0 GiB  1.5 MiB/s  left 00:17:04  connections 10");
  EXPECT_EQ(ProgressLine::Compose(0, 0, 0, 0),
            "  0%  0 B / ?  0 B/s  left --:--:--  connections 0");
  for (const auto& [bytes, text] : {std::pair<int64_t, const char*>{1023, "1023 B"},
                                    {1024, "1.0 KiB"},
                                    {1024 * 1024 - 1, "1.0 MiB"},
                                    {int64_t{5} << 20, "5.0 MiB"},
                                    {int64_t{7} << 40, "7.0 TiB"},
                                    {int64_t{5000} << 40, "5000.0 TiB"}})
    EXPECT_EQ(SizeText(bytes), text);
  // Other control characters are shown escaped, as everything a server says.
  EXPECT_EQ(SplitLogText("USER a\r\nPASS b\r\n\x01x"),
            (std::vector<std::string>{"USER a", "PASS ********", "\\x01x"}));
}

}  // namespace
}  // namespace halvoreen
