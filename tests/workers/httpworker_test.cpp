// The HTTP worker against real local servers: whole downloads, resumes, and the replies of
// misbehaving servers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "store/translation.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;

// Returns a file's whole contents as a string, so the checks below compare every byte, not just
// the size.
std::string ReadAll(const std::string& path) { return ReadFile(path); }

// Each test gets its own EngineHarness; File joins a bare name to that harness's downloads folder.
class HttpWorkerTest : public ::testing::Test {
 protected:
  EngineHarness h_;
  std::string File(const std::string& name) { return h_.downloads() + "/" + name; }
};

TEST_F(HttpWorkerTest, DownloadsWithTenConnectionsFromNginx) {
  TempDir www;
  // 3 × 1024 × 1024 + 17 = 3,145,745 bytes. This is the figure in the "Create File..." log line
  // and the total in the Content-Range header checked below. The extra 17 keeps the size off a
  // multiple of 1024.
  const std::string content = RandomBytes(3 * 1024 * 1024 + 17);
  WriteFile(www.file("data.bin"), content);
  NginxPeer nginx({www.path()});
  // Ten connections, as the test's name says. Every one of them must finish its share for the
  // whole file to match.
  const std::string job = h_.AddJob(nginx.url("/data.bin"), 10, 8192);
  // The command refresh at the end of the job sees the row's final state.
  int stateAtRefresh = -1;
  // The callback runs on each refresh and records the state the engine's row holds at that moment.
  // FindRow gives a negative index for an unknown key, so such refreshes are skipped.
  h_.listener().onRefresh = [&](const std::string& key) {
    int row = h_.engine().rows().FindRow(h_.store(), key);
    if (row >= 0) stateAtRefresh = h_.engine().rows().Rows()[row].state;
  };
  // ASSERT stops the test here, so the file and value checks below never run against an unfinished
  // job.
  ASSERT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(stateAtRefresh, kStateDone);
  EXPECT_EQ(ReadAll(File("data.bin")), content);
  // After completion the partial file is gone. The next test shows the one case where the data
  // stays in it.
  EXPECT_FALSE(std::filesystem::exists(File("data.bin.qvd")));
  // A finished job stores Phase "4". The partial-file failure test checks that a halted job does
  // not reach it.
  EXPECT_EQ(h_.Value(job, "Phase"), "4");
  EXPECT_EQ(h_.Value(job, "size"), std::to_string(content.size()));
  EXPECT_EQ(h_.Value(job, "currsize"), std::to_string(content.size()));
  EXPECT_EQ(h_.Value(job, "Localfilename"), "data.bin");
  // The size is logged with thousands separators: 3,145,745.
  EXPECT_TRUE(h_.Logged(job, "Create File...3,145,745"));
  EXPECT_TRUE(h_.Logged(job, "No block left, Trovik finish"));
  // The first reply's headers are logged; the body never is.
  bool sawRange = false;
  for (const std::string& t : h_.LogTexts(job, "->>")) {
    // The first reply covers bytes 0 to 2,097,151, that is 2,097,152 = 2 × 1024 × 1024 bytes, out
    // of a total of 3,145,745.
    sawRange = sawRange || t.find("Content-Range: bytes 0-2097151/3145745") != std::string::npos;
    // The first 16 random bytes serve as a marker. If they appear in any logged text, part of the
    // body was logged.
    EXPECT_EQ(t.find(content.substr(0, 16)), std::string::npos);
  }
  EXPECT_TRUE(sawRange);
}

TEST_F(HttpWorkerTest, NeverReplacesAnExistingFile) {
  TempDir www;
  const std::string content = RandomBytes(200000);
  WriteFile(www.file("x.bin"), content);
  NginxPeer nginx({www.path()});
  // A file that is there when the job is named: the job takes a free name.
  WriteFile(File("x.bin"), "keep me");
  const std::string job = h_.AddJob(nginx.url("/x.bin"), 2);
  EXPECT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(ReadAll(File("x.bin")), "keep me");
  EXPECT_EQ(ReadAll(File("x (1).bin")), content);
  // A file that comes while the job downloads: at completion the data stays in the partial file.
  const std::string late = h_.AddJob(nginx.url("/limited/x.bin"), 2);
  ASSERT_TRUE(h_.Start(late));
  // Waits until the partial file exists, so the final name is taken while the transfer is still
  // running.
  ASSERT_TRUE(h_.loop().RunUntil([&] { return std::filesystem::exists(File("x (2).bin.qvd")); },
                                 std::chrono::seconds(20)));
  WriteFile(File("x (2).bin"), "came meanwhile");
  // Start was already called, so the harness only waits here instead of starting the job again.
  EXPECT_EQ(h_.RunUntilEnded(late), kStateDone);
  EXPECT_EQ(ReadAll(File("x (2).bin")), "came meanwhile");
  // The job still ends Done, but the complete data stays under the .qvd name. An Error is logged
  // instead of overwriting the file that appeared meanwhile.
  EXPECT_EQ(ReadAll(File("x (2).bin.qvd")), content);
  EXPECT_FALSE(h_.LogTexts(late, "Error").empty());
}

TEST_F(HttpWorkerTest, StoppedJobResumesWhereEachBlockStopped) {
  const std::string content = RandomBytes(2 * 1024 * 1024, 7);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    // At 256 KiB/s, a 2 MiB file split over four connections takes long enough to be stopped
    // part-way.
    reply.rate = 256 * 1024;  // slow enough to stop half-way
    return reply;
  });
  const std::string job = h_.AddJob(server.url("/slow.bin"), 4, 8192);
  ASSERT_TRUE(h_.Start(job));
  // The wait ends once more than 614,400 bytes are recorded, or after 30 s. Its result is not
  // asserted, so the stop happens either way.
  h_.loop().RunUntil(
      [&] { return std::stoll(h_.store().ReadJobValue(job, "currsize", "0")) > 600 * 1024; },
      std::chrono::seconds(30));
  h_.engine().StopJob(job);
  ASSERT_EQ(h_.RunUntilEnded(job), kStateStop);
  const int64_t doneBefore = std::stoll(h_.Value(job, "currsize"));
  EXPECT_GT(doneBefore, 0);
  EXPECT_LT(doneBefore, static_cast<int64_t>(content.size()));
  // T gives the translated form of the text, so the check holds in any language.
  EXPECT_TRUE(h_.Logged(job, T("Cancelled by user")));
  // The bytes already fetched, block by block.
  std::vector<std::pair<int64_t, int64_t>> fetched;
  // Indices 0 to 9 are scanned. A block with no "currsize<k>" value reads as "" and is skipped.
  for (int k = 0; k < 10; ++k) {
    const std::string cs = h_.store().ReadJobValue(job, "currsize" + std::to_string(k), "");
    if (cs.empty()) continue;
    const int64_t begin = std::stoll(h_.Value(job, "beginpos" + std::to_string(k)));
    // Each fetched block becomes the half-open byte range [beginpos, beginpos + currsize).
    fetched.emplace_back(begin, begin + std::stoll(cs));
  }

  // Restart the program and the job at full speed: no request starts inside fetched bytes.
  h_.Restart();
  // Requests up to this count belong to the first run. Only later ones are checked against the
  // fetched ranges.
  const size_t seen = server.request_count();
  // The new handler serves at full speed, so the resumed run does not repeat the slow pace.
  server.SetHandler(ServeFile(content));
  ASSERT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(ReadAll(File("slow.bin")), content);
  auto requests = server.requests();
  for (size_t i = seen; i < requests.size(); ++i) {
    auto range = ParseRange(requests[i].header("Range"));
    ASSERT_TRUE(range) << requests[i].head;                // never the whole file again
    // A Range of bytes 1 to 2 is the size probe. It may start inside a fetched block, so it is
    // exempt.
    if (range->first == 1 && range->last == 2u) continue;  // size probe
    // A range that starts at or past begin and before end would fetch bytes already on disk again.
    for (const auto& [begin, end] : fetched)
      EXPECT_FALSE(static_cast<int64_t>(range->first) >= begin &&
                   static_cast<int64_t>(range->first) < end)
          << range->first << " lies in fetched [" << begin << ", " << end << ")";
  }
}

TEST_F(HttpWorkerTest, ProbeAnsweredWithWholeFileIsFetchedOnConnectionZeroAlone) {
  const std::string content = RandomBytes(20000);
  // Every reply is a 200 with the whole body, whatever the Range asks. The worker must notice this
  // and let connection 0 alone take the file.
  ScriptedHttpServer server([&](const Request&) { return Reply{200, "", {}, content}; });
  const std::string job = h_.AddJob(server.url("/f.bin"), 3);
  EXPECT_EQ(h_.Run(job), kStateDone);
  // The halt's text stays, as a warning.
  EXPECT_TRUE(h_.Logged(job, "This site doesn't support resume, Trovik halt"));
  // The only halt reason recorded is kNone, so the missing resume support is not counted as a
  // failure.
  EXPECT_EQ(h_.listener().halts[job], std::vector<HaltReason>{HaltReason::kNone});
  EXPECT_EQ(ReadAll(File("f.bin")), content);
}

TEST_F(HttpWorkerTest, SizeComesFromTheContentRangeTotal) {
  const std::string content = RandomBytes(5000);
  ScriptedHttpServer server(ServeFile(content));
  const std::string job = h_.AddJob(server.url("/five.bin"), 1);
  EXPECT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(h_.Value(job, "size"), "5000");
  EXPECT_EQ(h_.listener().halts[job], std::vector<HaltReason>{HaltReason::kNone});
  // No probe: the first request asks for the data, and its reply names the size.
  ASSERT_EQ(server.requests().size(), 1u);
  auto first = server.requests().at(0);
  // The data request's exact headers: an open-ended range from 0, "*.*" for Accept, no Connection
  // header, and the job's own address as Referer.
  EXPECT_EQ(first.header("Range"), "bytes=0-");
  EXPECT_EQ(first.header("Accept"), "*.*");
  EXPECT_FALSE(first.has_header("Connection"));
  EXPECT_EQ(first.header("Referer"), server.url("/five.bin"));
}

TEST_F(HttpWorkerTest, NotFoundRetriesEncodedThenHalts) {
  ScriptedHttpServer server(Always(Reply::Status(404, "gone")));
  // The path holds a space. After the 404 the worker retries with it percent-encoded, then halts.
  const std::string job = h_.AddJob(server.url("/dir/my file.bin"), 2);
  EXPECT_EQ(h_.Run(job), kStateStop);
  EXPECT_TRUE(h_.Logged(job, "Base64Encoder URL"));
  EXPECT_TRUE(h_.Logged(job, "File not exist"));
  bool encoded = false;
  // The space is sent as %20 on the encoded retry.
  for (const Request& r : server.requests()) encoded = encoded || r.target == "/dir/my%20file.bin";
  EXPECT_TRUE(encoded);
}

TEST_F(HttpWorkerTest, RedirectsAreFollowedThroughTheStoredTarget) {
  const std::string content = RandomBytes(300000, 3);
  struct Case {
    std::string location;
    std::string finalPath;
  } cases[] = {{"/files/a.bin", "/files/a.bin"}, {"b.bin", "/b.bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    // Any path other than the case's final path gets the redirect, so the first request always
    // takes it.
    ScriptedHttpServer server([&](const Request& r) {
      if (r.path() == c.finalPath) return Reply::File(r, content);
      return Reply::Redirect(302, c.location);
    });
    const std::string job = h_.AddJob(server.url("/dl?id=3"), 2);
    EXPECT_EQ(h_.Run(job), kStateDone);
    // ReUrl0 keeps the resolved target, not the Location text. For "b.bin" this is the server's
    // "/b.bin".
    EXPECT_EQ(h_.Value(job, "ReUrl0"), server.url(c.finalPath));
    // The logged text has two spaces before the address.
    EXPECT_TRUE(h_.Logged(job, "Redirect link to other site  " + server.url(c.finalPath)));
    // The local name is the last path segment of the final target: "a.bin" or "b.bin".
    const std::string name = c.finalPath.substr(c.finalPath.rfind('/') + 1);
    EXPECT_EQ(ReadAll(File(name)), content);
  }
}

TEST_F(HttpWorkerTest, RedirectToAFolderIsRejected) {
  // A location ending in "/" names a folder, so the redirect is rejected.
  ScriptedHttpServer server(Always(Reply::Redirect(301, "/folder/")));
  const std::string job = h_.AddJob(server.url("/x.bin"), 1);
  EXPECT_EQ(h_.Run(job), kStateStop);
  EXPECT_TRUE(h_.Logged(job, "The redirect URL is invalid"));
  EXPECT_TRUE(h_.Logged(job, "File not exist"));
  // The job ends for the rejected redirect, the first halt of its run.
  EXPECT_EQ(h_.listener().halts[job], std::vector<HaltReason>{HaltReason::kBadRedirect});
}

TEST_F(HttpWorkerTest, ChangedRemoteFileHaltsWithoutTouchingThePartialFile) {
  std::string content = RandomBytes(1024 * 1024, 9);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 200 * 1024;
    return reply;
  });
  const std::string job = h_.AddJob(server.url("/grow.bin"), 1);
  ASSERT_TRUE(h_.Start(job));
  h_.loop().RunUntil(
      [&] { return std::stoll(h_.store().ReadJobValue(job, "currsize", "0")) > 100000; },
      std::chrono::seconds(30));
  h_.engine().StopJob(job);
  ASSERT_EQ(h_.RunUntilEnded(job), kStateStop);
  const std::string partial = ReadAll(File("grow.bin.qvd"));
  // Four more bytes make the file 1,048,580 bytes. The server's new total no longer matches the
  // stored size of 1,048,576.
  content += "more";
  server.SetHandler(ServeFile(content));
  EXPECT_EQ(h_.Run(job), kStateStop);
  EXPECT_TRUE(h_.Logged(job, "Remote file has been changed"));
  // The halt leaves the partial file byte for byte as it was and keeps the old size.
  EXPECT_EQ(ReadAll(File("grow.bin.qvd")), partial);
  EXPECT_EQ(h_.Value(job, "size"), "1048576");
}

TEST_F(HttpWorkerTest, DroppedConnectionRestartsTheBlock) {
  const std::string content = RandomBytes(2 * 1024 * 1024, 11);
  std::atomic<int> dataRequests{0};
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    // Only the first data request is cut after 300,000 bytes. The probe is tested first, and &&
    // short-circuits, so probes never raise the counter. The counter is atomic because it is
    // shared with the server's handler.
    if (r.header("Range") != "bytes=1-2" && dataRequests++ == 0) reply.drop_after = 300000;
    return reply;
  });
  const std::string job = h_.AddJob(server.url("/drop.bin"), 1, 8192);
  EXPECT_EQ(h_.Run(job), kStateDone);
  EXPECT_TRUE(h_.Logged(job, "Error occurs when receiving data"));
  EXPECT_TRUE(h_.Logged(job, "Connection Type 0 Error occurs when receiving data"));
  EXPECT_EQ(ReadAll(File("drop.bin")), content);
}

TEST_F(HttpWorkerTest, AllZeroFirstKilobyteIsRefusedTwiceThenWritten) {
  // The first 200,000 bytes are zero, so the file's first kilobyte is all zero. Random data
  // follows.
  std::string content(200000, '\0');
  content += RandomBytes(100000);
  ScriptedHttpServer server(ServeFile(content));
  const std::string job = h_.AddJob(server.url("/zeros.bin"), 1);
  EXPECT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(ReadAll(File("zeros.bin")), content);
  int dataRequests = 0;
  // Each request that is not the bytes=1-2 probe adds one. Three means two refusals and one
  // accepted fetch.
  for (const Request& r : server.requests()) dataRequests += r.header("Range") != "bytes=1-2";
  EXPECT_EQ(dataRequests, 3);
}

// A data request answered with the wrong bytes writes nothing; the fresh worker fetches the
// block again and the file comes out right.
TEST_F(HttpWorkerTest, WrongRepliesToTheDataRequestAreNeverWritten) {
  // Larger than connection 0's first request, so that the others have blocks to ask for.
  const std::string content = RandomBytes(4 * 1024 * 1024, 5);
  // The wrong data has the same length as the real file, so only its bytes can give it away.
  const std::string wrong(content.size(), 'X');
  struct Case {
    const char* what;
    std::function<Reply(const Request&)> bad;
    // The log level that says so: an error, or a warning of a busy server that is waited out.
    const char* level = "Error";
  } cases[] = {
      {"200 with the whole file",
       [&](const Request&) {
         // A 200 carrying the whole wrong body, whatever range was asked.
         return Reply{200, "", {}, wrong};
       }},
      {"503 error page", [&](const Request&) { return Reply::Status(503, std::string(4096, 'E')); },
       "Warning"},
      {"shifted range",
       [&](const Request& r) {
         auto range = ParseRange(r.header("Range"));
         // The reply starts 100 bytes past the asked start. For example, a request from 2,097,152
         // gets a reply claiming 2,097,252 onward. With no Range, it starts at byte 100.
         size_t from = range ? range->first + 100 : 100;
         Reply reply{206, "", {}, wrong.substr(from)};
         // The Content-Range matches the body's length: from the shifted start to size − 1. Only
         // the start differs from the request.
         reply.Header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                           std::to_string(content.size() - 1) + "/" +
                                           std::to_string(content.size()));
         return reply;
       }},
  };
  // Each bad reply costs a retry delay; its second is short here.
  h_.SetRetrySecond(std::chrono::milliseconds(50));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh counter per case. The first two data requests that start past byte 0 get the bad
    // reply; connection 0's request from 0 is always served correctly.
    std::atomic<int> bad{0};
    ScriptedHttpServer server([&](const Request& r) {
      auto range = ParseRange(r.header("Range"));
      const bool probe = range && range->first == 1 && range->last == 2u;
      if (!probe && range && range->first > 0 && bad++ < 2) return c.bad(r);
      Reply reply = Reply::File(r, content);
      if (!probe) reply.rate = 4 * 1024 * 1024;
      return reply;
    });
    const std::string job =
        h_.AddJob(server.url(std::string("/w") + std::to_string(&c - cases) + ".bin"), 3, 8192);
    EXPECT_EQ(h_.Run(job), kStateDone);
    const std::string got = ReadAll(File(std::string("w") + std::to_string(&c - cases) + ".bin"));
    ASSERT_EQ(got.size(), content.size());
    size_t firstDiff = 0;
    while (firstDiff < got.size() && got[firstDiff] == content[firstDiff]) ++firstDiff;
    EXPECT_EQ(firstDiff, content.size()) << "first wrong byte";
    // At least one bad reply was served, so the retry path was taken.
    EXPECT_GE(bad.load(), 1);
    EXPECT_FALSE(h_.LogTexts(job, c.level).empty());
  }
}

TEST_F(HttpWorkerTest, StopCutsABlockedTransfer) {
  const std::string content = RandomBytes(1024 * 1024);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    // Data replies stop sending after 70,000 bytes without closing. The probe is served in full.
    if (r.header("Range") != "bytes=1-2") reply.stall_after = 70000;
    return reply;
  });
  const std::string job = h_.AddJob(server.url("/stall.bin"), 1);
  ASSERT_TRUE(h_.Start(job));
  h_.loop().RunUntil([&] { return h_.Logged(job, "Receiving data..."); }, std::chrono::seconds(20));
  h_.Spin(200);
  h_.engine().StopJob(job);
  // The timeout of the job is 10 s; the stop must not wait for it.
  EXPECT_EQ(h_.RunUntilEnded(job, 8000), kStateStop);
}

TEST_F(HttpWorkerTest, BytesAreWrittenSoonAfterTheyStopArriving) {
  // 20,000 bytes, then the server sends nothing more: well below a flush's size, they are written
  // once they have waited the flush delay, not when the ten-second timeout ends the transfer.
  const std::string content = RandomBytes(1024 * 1024);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    // After 20,000 bytes the data reply stalls, far below a flush's size.
    if (r.header("Range") != "bytes=1-2") reply.stall_after = 20000;
    return reply;
  });
  const std::string job = h_.AddJob(server.url("/lump.bin"), 1);
  ASSERT_TRUE(h_.Start(job));
  h_.loop().RunUntil([&] { return h_.Logged(job, "Receiving data..."); }, std::chrono::seconds(20));
  const auto start = std::chrono::steady_clock::now();
  // The wait ends when currsize reads "20000" or after 5 s. The elapsed time is printed, and only
  // the value is asserted.
  h_.loop().RunUntil([&] { return h_.Value(job, "currsize") == "20000"; }, std::chrono::seconds(5));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ figures ] a lump of 20,000 bytes written %.2f s after the body began\n", seconds);
  EXPECT_EQ(h_.Value(job, "currsize"), "20000");
  h_.engine().StopJob(job);
  EXPECT_EQ(h_.RunUntilEnded(job, 8000), kStateStop);
}

TEST_F(HttpWorkerTest, UnreachableServerWithoutDelayRetriesUntilStopped) {
  // A second lasts 20 ms here: the pauses grow from the job's delay of 0 to 2 and 4 seconds.
  h_.SetRetrySecond(std::chrono::milliseconds(20));
  const int port = FreePort();
  const std::string job =
      h_.AddJob("http://127.0.0.1:" + std::to_string(port) + "/x.bin", 1, 8192, {{"Delay", "0"}});
  ASSERT_TRUE(h_.Start(job));
  // With a second lasting 20 ms, the 2 s and 4 s pauses take 40 ms and 80 ms of real time.
  const std::vector<std::string> pauses = {"Retrying in 0 s: Can't connect to host",
                                           "Retrying in 2 s: Can't connect to host",
                                           "Retrying in 4 s: Can't connect to host"};
  ASSERT_TRUE(h_.loop().RunUntil([&] { return h_.LogTexts(job, "Warning").size() >= 3; },
                                 std::chrono::seconds(20)));
  const std::vector<std::string> warnings = h_.LogTexts(job, "Warning");
  // Only the first three warnings are compared; later retries may have logged more.
  EXPECT_EQ(std::vector<std::string>(warnings.begin(), warnings.begin() + 3), pauses);
  EXPECT_TRUE(h_.Logged(job, "File not exist"));
  h_.engine().StopJob(job);
  EXPECT_EQ(h_.RunUntilEnded(job), kStateStop);
}

TEST_F(HttpWorkerTest, HttpsChecksCertificatesAndTakesExtraAuthorities) {
  TempDir www;
  const std::string content = RandomBytes(400000, 13);
  WriteFile(www.file("s.bin"), content);
  NginxPeer nginx({www.path(), 65536, true});
  // With CURL_CA_BUNDLE unset, libcurl uses its default authorities, which do not include the test
  // server's certificate.
  unsetenv("CURL_CA_BUNDLE");
  const std::string untrusted = h_.AddJob(nginx.url("/s.bin"), 1);
  // Refused at the first attempt, with the library's reason.
  EXPECT_EQ(h_.Run(untrusted, 20000), kStateStop);
  EXPECT_EQ(h_.listener().halts[untrusted].back(), HaltReason::kCertificateRefused);
  EXPECT_TRUE(h_.Logged(untrusted,
                        "The server's certificate was refused: SSL certificate problem: "
                        "self-signed certificate"));

  // The test server's authority file is named as an extra bundle, so its certificate is accepted.
  setenv("CURL_CA_BUNDLE", nginx.ca_file().c_str(), 1);
  // Clearing the first job's URL keeps the new job from being treated as its duplicate.
  h_.store().WriteJobValue(untrusted, "URL", "");  // not a duplicate any more
  // The "?again" query makes the address differ; the local name then keeps it, as "s.bin?again".
  const std::string job = h_.AddJob(nginx.url("/s.bin") + "?again", 2);
  EXPECT_EQ(h_.Run(job), kStateDone);
  // The environment is shared by the whole process, so the variable is unset before the next test.
  unsetenv("CURL_CA_BUNDLE");
  EXPECT_EQ(ReadAll(File("s.bin?again")), content);
}

TEST_F(HttpWorkerTest, APartialFileThatCannotBeMadeHaltsTheJobWithItsReason) {
  ScriptedHttpServer server(ServeFile(RandomBytes(100000)));
  // "plainfile" is a regular file, so a folder below it cannot be created and the system reports
  // "Not a directory".
  WriteFile(h_.downloads() + "/plainfile", "x");
  const std::string job =
      h_.AddJob(server.url("/c.bin"), 2, 8192, {{"Localpath", h_.downloads() + "/plainfile/sub/"}});
  // Once, not again and again: the job ends with the file error and the system's reason.
  EXPECT_EQ(h_.Run(job, 20000), kStateStop);
  EXPECT_EQ(h_.listener().halts[job].back(), HaltReason::kFileError);
  // Exactly these two error texts: nothing is logged again, and no retries follow.
  EXPECT_EQ(h_.LogTexts(job, "Error"),
            (std::vector<std::string>{"Create File...Error",
                                      "Can't create the partial file " + h_.downloads() +
                                          "/plainfile/sub/c.bin.qvd: Not a directory"}));
  // The two probes are the only requests allowed; no data request is sent.
  EXPECT_LE(server.request_count(), 2u);  // the size probes of its two connections
  EXPECT_NE(h_.Value(job, "Phase"), "4");
  EXPECT_EQ(h_.Value(job, "currsize"), "0");
}

TEST_F(HttpWorkerTest, JobFileIsFlushedByReceivedVolume) {
  const std::string content = RandomBytes(3 * 1024 * 1024, 15);
  ScriptedHttpServer server([&](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 1024 * 1024;
    return reply;
  });
  // AutoSaveJob is lowered to "64" so that received volume triggers a save of the job file early
  // in the 3 MiB transfer.
  h_.SetSetting("BaseOption", "AutoSaveJob", "64");
  const std::string job = h_.AddJob(server.url("/v.bin"), 1);
  ASSERT_TRUE(h_.Start(job));
  // Before the job ends, the file on disk already holds its progress.
  const std::string jobFile = h_.sandbox().path("Halvoreen.job");
  std::atomic<bool> stop{false};
  bool flushed = h_.loop().RunUntil(
      [&] {
        // A separate JobStore with its own stop flag reloads the file on each poll. The check
        // therefore sees what is on disk, not the engine's memory.
        JobStore onDisk(stop);
        onDisk.Load(jobFile);
        return std::stoll(onDisk.ReadJobValue(job, "currsize", "0")) > 0;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(flushed);
  EXPECT_EQ(h_.RunUntilEnded(job), kStateDone);
}

}  // namespace
}  // namespace halvoreen
