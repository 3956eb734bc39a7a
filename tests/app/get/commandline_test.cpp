// halvoreen-get as users of other command-line downloaders run it: standard output only for the
// finished files' paths, a progress line only on a terminal that can draw it, the signals that
// stop it, the proxy environment, its own headers and cookies, lists of addresses, -o paths and
// warnings for options a resumed job does not take.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "tests/app/get/get_fixture.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;

class CommandLineTest : public GetTest {
 protected:
  // Runs halvoreen-get through sh with standard output into a pipe and standard error into a
  // file of its own; returns the exit status, the two streams in out and err.
  int GetSplit(const std::vector<std::string>& args, std::string& out, std::string& err,
               const std::string& before = {}) {
    std::string command = before + " " + kGet;
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>'" + sandbox_.path("err.txt") + "' | cat >'" + sandbox_.path("out.txt") + "'";
    command += "; exit ${PIPESTATUS[0]}";
    const int rc = RunCommand({"env", "HALVOREEN_HOME=" + home_, "bash", "-c", command},
                              sandbox_.path("run.log"), std::chrono::seconds(120));
    out = ReadText(sandbox_.path("out.txt"));
    err = ReadText(sandbox_.path("err.txt"));
    return rc;
  }
  std::atomic<bool> stop_{false};
};

TEST_F(CommandLineTest, StandardOutputHoldsOnlyTheFinishedPaths) {
  TempDir www;
  const std::string content = RandomBytes(300000, 3);
  WriteFile(www.file("s.bin"), content);
  WriteFile(www.file("t.bin"), content);
  NginxPeer nginx({www.path()});
  std::string out, err;
  ASSERT_EQ(GetSplit({"-n", "3", "-d", Dir(), nginx.url("/s.bin")}, out, err), 0) << err;
  EXPECT_EQ(out, Dir() + "/s.bin\n");
  EXPECT_NE(err.find("Receiving data..."), std::string::npos) << err;
  // Already complete: the path again on standard output, the note on standard error.
  ASSERT_EQ(GetSplit({nginx.url("/s.bin")}, out, err), 0) << err;
  EXPECT_EQ(out, Dir() + "/s.bin\n");
  EXPECT_NE(err.find("Already complete"), std::string::npos) << err;
  // -o takes a path relative to -d; its missing folder is made.
  ASSERT_EQ(GetSplit({"-d", Dir(), "-o", "sub/deeper/u.bin", nginx.url("/t.bin")}, out, err), 0)
      << err;
  EXPECT_EQ(out, Dir() + "/sub/deeper/u.bin\n");
  EXPECT_EQ(ReadFile(Dir() + "/sub/deeper/u.bin"), content);
  // -q: nothing but errors.
  ASSERT_EQ(GetSplit({"-q", "-d", Dir(), "-o", "q.bin", nginx.url("/s.bin?q")}, out, err), 0);
  EXPECT_EQ(out + err, "");
  EXPECT_EQ(GetSplit({"-q", "-d", Dir(), nginx.url("/missing.bin")}, out, err), 5);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("halvoreen-get: "), std::string::npos);
}

TEST_F(CommandLineTest, ProgressLineOnlyOnATerminalThatCanDrawIt) {
  TempDir www;
  WriteFile(www.file("p.bin"), RandomBytes(600000, 4));
  NginxPeer nginx({www.path()});
  // Under a pseudo-terminal (script), slowed down so that the line is drawn a few times.
  auto underTerminal = [&](const std::string& term, const std::string& name) {
    const std::string command = "TERM=" + term + " HALVOREEN_HOME=" + home_ + " " + kGet +
                                " --limit-rate 400K -d " + Dir() + " -o " + name + " " +
                                nginx.url("/p.bin?" + name);
    const std::string log = sandbox_.path(name + ".log");
    EXPECT_EQ(RunCommand({"script", "-qefc", command, "/dev/null"}, log, std::chrono::seconds(60)),
              0)
        << ReadText(log);
    return ReadText(log);
  };
  const std::string drawn = underTerminal("xterm", "x.bin");
  EXPECT_NE(drawn.find("\x1b[K"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find(" KiB"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("%"), std::string::npos) << drawn;
  const std::string dumb = underTerminal("dumb", "d.bin");
  EXPECT_EQ(dumb.find('\x1b'), std::string::npos) << dumb;
  EXPECT_NE(dumb.find(Dir() + "/d.bin"), std::string::npos) << dumb;
}

TEST_F(CommandLineTest, SignalsStopTheJobWithTheirStatusAndTheResumeFetchesOnlyWhatIsMissing) {
  const std::string content = RandomBytes(6 * 1024 * 1024, 9);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 512 * 1024;
    return reply;
  });
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 130}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string name = "/s" + std::to_string(c.status) + ".bin";
    auto p = Start({"-n", "3", "-d", Dir(), server.url(name)}, "sig.log");
    ASSERT_TRUE(WaitUntil([&] { return p->log().find("Receiving data...") != std::string::npos; },
                          std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(p->pid(), c.signal);
    EXPECT_EQ(p->WaitExit(std::chrono::seconds(30)).value_or(-1), c.status) << p->log();
  }
  // The resume of the first job asks for no byte that its record counts as written.
  JobStore store(stop_);
  ASSERT_TRUE(store.Load(JobFile()));
  const std::string job = store.ListJobs().at(0);
  const BlockList blocks = JobRecordView(store, job).Blocks();
  EXPECT_GT(JobRecordView(store, job).CurrSize(), 0);
  const size_t before = server.request_count();
  std::string out;
  ASSERT_EQ(Get({server.url("/s143.bin")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(Dir() + "/s143.bin"), content);
  const std::vector<Request> requests = server.requests();
  for (size_t i = before; i < requests.size(); ++i) {
    const auto range = ParseRange(requests[i].header("Range"));
    if (!range || range->last == std::optional<size_t>(2)) continue;  // a size probe
    for (const auto& b : blocks) {
      if (!b) continue;
      const auto first = static_cast<int64_t>(range->first);
      EXPECT_FALSE(first >= b->begin && first < b->Next()) << "asks again from " << first;
    }
  }
}

TEST_F(CommandLineTest, HeadersAndCookiesGoToTheirHostOnEveryConnectionAndNotElsewhere) {
  // Larger than the first request's piece, so that the other connections have blocks to take.
  const std::string content = RandomBytes(8 * 1024 * 1024, 5);
  ScriptedHttpServer other([&](const Request& r) { return Reply::File(r, content); });
  // The cookie's host serves one file itself and redirects another to a host of another name,
  // slowly enough that every connection of the job takes part, even on a loaded machine.
  ScriptedHttpServer own([&](const Request& r) {
    if (r.path() == "/away.bin")
      return Reply::Redirect(302, "http://localhost:" + std::to_string(other.port()) + "/a.bin");
    Reply reply = Reply::File(r, content);
    reply.rate = 1024 * 1024;
    return reply;
  });
  const std::string jar = sandbox_.path("jar.txt");
  WriteFile(jar, "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tjarred\tyes\n");
  const std::vector<std::string> extras = {
      "-H", "X-Extra: one", "--header=X-Two: 2", "-b", "sid=abc; lang=en", "-b", jar};
  auto args = [&](std::vector<std::string> a) {
    a.insert(a.begin(), extras.begin(), extras.end());
    return a;
  };
  std::string out;
  ASSERT_EQ(Get(args({"-n", "4", "-d", Dir(), own.url("/here.bin")}), &out), 0) << out;
  std::set<int> connections;
  for (const Request& r : own.requests()) {
    connections.insert(r.connection);
    EXPECT_EQ(r.header("X-Extra"), "one");
    EXPECT_EQ(r.header("X-Two"), "2");
    const std::string cookie = r.header("Cookie");
    for (const char* c : {"sid=abc", "lang=en", "jarred=yes"})
      EXPECT_NE(cookie.find(c), std::string::npos) << cookie;
  }
  EXPECT_GE(connections.size(), 4u);
  // The job keeps them: its record holds them for a resume (enciphered like every value).
  JobStore store(stop_);
  ASSERT_TRUE(store.Load(JobFile()));
  const JobRecordView rec(store, store.ListJobs().at(0));
  EXPECT_EQ(rec.Text(jobkey::kHeaders), "X-Extra: one\nX-Two: 2");
  EXPECT_NE(rec.Text(jobkey::kCookies).find("127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc"),
            std::string::npos);
  EXPECT_EQ(ReadFile(JobFile()).find("X-Extra"), std::string::npos);

  ASSERT_EQ(Get(args({"-n", "3", "-d", Dir(), own.url("/away.bin")}), &out), 0) << out;
  ASSERT_GT(other.request_count(), 0u);
  for (const Request& r : other.requests()) {
    EXPECT_EQ(r.header("X-Extra"), "one");
    EXPECT_FALSE(r.has_header("Cookie")) << r.head;
  }
}

TEST_F(CommandLineTest, ProxiesFromTheEnvironmentApplyToJobsWithoutOneOfTheirOwn) {
  TempDir www;
  for (const char* name : {"lower", "upper", "all", "noproxy", "forced", "https-only"})
    WriteFile(www.file(std::string(name) + ".bin"), RandomBytes(200000, 6));
  NginxPeer nginx({www.path()});
  SquidPeer squid;
  const std::string proxy = squid.proxy_url();
  struct Case {
    std::string name;
    EnvList env;
    std::vector<std::string> options;
    bool proxied;
  } cases[] = {
      // Those that go direct first: once the later ones are in squid's log, so would they be.
      {"noproxy", {{"http_proxy", proxy}, {"no_proxy", "localhost,127.0.0.1"}}, {}, false},
      {"forced", {{"http_proxy", proxy}}, {"--proxy", "Direct Connection"}, false},
      {"https-only", {{"https_proxy", proxy}}, {}, false},
      {"lower", {{"http_proxy", proxy}}, {}, true},
      {"upper", {{"HTTP_PROXY", proxy}}, {}, true},
      {"all", {{"all_proxy", proxy}}, {}, true},
  };
  auto logged = [&](const std::string& name) {
    return squid.access_log().find("/" + name + ".bin") != std::string::npos;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    for (const std::string& a : {std::string("-n"), std::string("2"), std::string("-d"), Dir(),
                                 nginx.url("/" + c.name + ".bin")})
      args.push_back(a);
    std::string out;
    ASSERT_EQ(Get(args, &out, c.env), 0) << out;
    if (c.proxied) {
      EXPECT_TRUE(WaitUntil([&] { return logged(c.name); })) << squid.access_log();
    }
  }
  for (const Case& c : cases) {
    if (!c.proxied) {
      EXPECT_FALSE(logged(c.name)) << c.name << "\n" << squid.access_log();
    }
  }
}

TEST_F(CommandLineTest, AResumedJobNamesTheOptionsItDoesNotTake) {
  const std::string content = RandomBytes(3 * 1024 * 1024, 7);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 512 * 1024;
    return reply;
  });
  auto p = Start({"-n", "2", "-d", Dir(), server.url("/w.bin")}, "w.log");
  ASSERT_TRUE(WaitUntil([&] { return p->log().find("Receiving data...") != std::string::npos; },
                        std::chrono::seconds(20)));
  kill(p->pid(), SIGINT);
  ASSERT_EQ(p->WaitExit(std::chrono::seconds(30)).value_or(-1), 130) << p->log();
  server.SetHandler(ServeFile(content));
  std::string out;
  ASSERT_EQ(Get({"-n", "5", "-o", "other.bin", "-d", Dir(), "--timeout", "9", server.url("/w.bin")},
                &out),
            0)
      << out;
  EXPECT_NE(out.find("halvoreen-get: warning: " + server.url("/w.bin") +
                     ": the job exists already and keeps the values it was made with; not "
                     "taken: -n, -o, --timeout"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFile(Dir() + "/w.bin"), content);
  EXPECT_FALSE(std::filesystem::exists(Dir() + "/other.bin"));
}

TEST_F(CommandLineTest, AListOfAddressesRunsSeveralJobsAndNamesEachFailure) {
  TempDir www;
  std::vector<std::string> contents;
  for (int i = 0; i < 6; ++i) {
    contents.push_back(RandomBytes(100000 + i * 1000, 20 + i));
    WriteFile(www.file("f" + std::to_string(i) + ".bin"), contents.back());
  }
  NginxPeer nginx({www.path()});
  std::string list = "# the files\n";
  for (int i = 0; i < 6; ++i)
    list +=
        "  " + nginx.url("/f" + std::to_string(i) + ".bin") + "  # no. " + std::to_string(i) + "\n";
  list += "\n" + nginx.url("/missing.bin") + "\n";
  WriteFile(sandbox_.path("list.txt"), list);
  std::string out, err;
  EXPECT_EQ(
      GetSplit({"-j", "3", "-n", "2", "-d", Dir(), "-i", sandbox_.path("list.txt")}, out, err), 5)
      << err;
  for (int i = 0; i < 6; ++i) {
    const std::string file = Dir() + "/f" + std::to_string(i) + ".bin";
    EXPECT_EQ(ReadFile(file), contents[i]) << file;
    EXPECT_NE(out.find(file + "\n"), std::string::npos) << out;
  }
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6) << out;
  EXPECT_NE(err.find("halvoreen-get: " + nginx.url("/missing.bin") + ": File not exist"),
            std::string::npos)
      << err;
  // From standard input, the same jobs are complete already.
  WriteFile(sandbox_.path("again.txt"), nginx.url("/f1.bin") + "\n" + nginx.url("/f2.bin") + "\n");
  EXPECT_EQ(GetSplit({"-i", "-"}, out, err, "<'" + sandbox_.path("again.txt") + "'"), 0) << err;
  EXPECT_EQ(out, Dir() + "/f1.bin\n" + Dir() + "/f2.bin\n");
}

// The rate of the bytes written over ten seconds and more, past the bucket's first burst and
// before the end, is the limit's within 5 %: four connections share it.
TEST_F(CommandLineTest, LimitRateHoldsForTheWholeJobAcrossItsConnections) {
  const int64_t rate = 256 * 1024;
  // No zero byte: the partial file's zero bytes are those not written yet.
  std::string content = RandomBytes(static_cast<size_t>(rate * 13), 11);
  for (char& c : content)
    if (c == 0) c = 1;
  TempDir www;
  WriteFile(www.file("l.bin"), content);
  NginxPeer nginx({www.path()});
  auto p = Start({"-n", "4", "--limit-rate", "256K", "-d", Dir(), nginx.url("/l.bin")}, "l.log");
  std::vector<std::pair<double, int64_t>> samples;  // (seconds, bytes written)
  const auto start = std::chrono::steady_clock::now();
  std::optional<int> rc;
  while (!(rc = p->WaitExit(std::chrono::milliseconds(200)))) {
    const std::string partial = ReadFile(Dir() + "/l.bin.qvd");
    if (partial.empty()) continue;
    const auto written = static_cast<int64_t>(
        partial.size() - static_cast<size_t>(std::count(partial.begin(), partial.end(), '\0')));
    samples.emplace_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), written);
  }
  ASSERT_EQ(*rc, 0) << p->log();
  EXPECT_EQ(ReadFile(Dir() + "/l.bin"), content);
  const int64_t margin = 128 * 1024;  // the burst and one flush of every connection
  const auto first = std::find_if(samples.begin(), samples.end(),
                                  [&](const auto& s) { return s.second >= margin; });
  const auto last = std::find_if(samples.rbegin(), samples.rend(), [&](const auto& s) {
    return s.second <= static_cast<int64_t>(content.size()) - margin;
  });
  ASSERT_TRUE(first != samples.end() && last != samples.rend());
  const double seconds = last->first - first->first;
  ASSERT_GE(seconds, 10.0);
  const double measured = static_cast<double>(last->second - first->second) / seconds;
  std::printf("[ figures ] --limit-rate 256K over %.1f s: %.0f bytes/s (%.2f %%)\n", seconds,
              measured, (measured / static_cast<double>(rate) - 1) * 100);
  EXPECT_NEAR(measured, static_cast<double>(rate), 0.05 * static_cast<double>(rate));
}

}  // namespace
}  // namespace halvoreen
