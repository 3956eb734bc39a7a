// Job records whose blocks cannot be true (edited by hand, damaged, written by another program):
// halvoreen-get resumes them to the server's file, never counting such a block as done.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/get/get_fixture.h"

namespace halvoreen {
namespace {

using namespace test;

// A block's three values as the record holds them.
struct RecordedBlock {
  std::string begin, done, end;
};

struct HostileRecord {
  const char* name;
  RecordedBlock block0, block1;
  const char* logged;  // what the log says about it
  friend void PrintTo(const HostileRecord& r, std::ostream* os) { *os << r.name; }
};

class HostileRecordTest : public GetTest, public ::testing::WithParamInterface<HostileRecord> {};

// The file is N bytes; its partial file holds the right first half and garbage after it, so that
// a block counted as done without being fetched shows in the final bytes.
constexpr int64_t N = 1'000'000;
constexpr int64_t H = N / 2;
std::string Num(int64_t n) { return std::to_string(n); }

TEST_P(HostileRecordTest, ABlockThatCannotBeTrueIsFetchedAgain) {
  const HostileRecord& c = GetParam();
  TempDir www;
  const std::string content = RandomBytes(N, 41);
  WriteFile(www.file("h.bin"), content);
  NginxPeer nginx({www.path()});
  const std::string url = nginx.url("/h.bin");
  const std::string target = Dir() + "/h.bin";
  std::string out;
  ASSERT_EQ(Get({"-n", "2", "-d", Dir(), url}, &out), 0) << out;

  // The finished job made unfinished again, with the hostile blocks.
  std::filesystem::rename(target, target + ".qvd");
  WriteFile(target + ".qvd", content.substr(0, H) + std::string(N - H, '\xee'));
  {
    std::atomic<bool> stop{false};
    JobStore store(stop);
    ASSERT_TRUE(store.Load(JobFile()));
    const std::string job = store.ListJobs().at(0);
    store.WriteJobValue(job, "Phase", "0");
    store.WriteJobValue(job, "currsize", Num(N));
    const RecordedBlock* blocks[] = {&c.block0, &c.block1};
    for (int k = 0; k < 2; ++k) {
      store.WriteJobValue(job, "beginpos" + Num(k), blocks[k]->begin);
      store.WriteJobValue(job, "currsize" + Num(k), blocks[k]->done);
      store.WriteJobValue(job, "endpos" + Num(k), blocks[k]->end);
    }
    ASSERT_TRUE(store.Flush(JobFile()));
  }
  ASSERT_EQ(Get({url}, &out), 0) << out;
  EXPECT_TRUE(ReadFile(target) == content) << "the final file differs from the server's";
  EXPECT_NE(out.find(c.logged), std::string::npos) << out;
}

// The partial file's first half is right, its second half garbage. Today's totals would count
// some of these records complete at once, others never, or write at a negative offset.
INSTANTIATE_TEST_SUITE_P(
    Records, HostileRecordTest,
    ::testing::Values(
        HostileRecord{"counts_more_than_it_holds",
                      {"0", Num(N), Num(H)},
                      {Num(H), "0", Num(N)},
                      "Block 0 of the job's record cannot be true (it counts more bytes than it "
                      "holds); it is fetched again from its begin"},
        HostileRecord{"begins_after_its_end",
                      {"0", Num(H), Num(N)},
                      {Num(N), "0", Num(H)},
                      "Block 1 of the job's record cannot be true (it begins after its end)"},
        HostileRecord{"past_the_files_end",
                      {"0", Num(H), Num(H)},
                      {Num(H), Num(N), Num(N + H)},
                      "Block 1 of the job's record cannot be true (it reaches past the file's "
                      "end); it is fetched again from its begin"},
        // Both with bytes still to fetch (a finished block may lie under others).
        HostileRecord{"overlapping",
                      {"0", Num(N - 1), Num(N)},
                      {"0", "0", Num(H)},
                      "Block 0 of the job's record cannot be true (it overlaps another block)"},
        HostileRecord{"negative_end",
                      {"0", Num(H), Num(N)},
                      {"0", "0", Num(H - N)},
                      "Block 1 of the job's record cannot be true (a negative number)"},
        HostileRecord{"negative_count",
                      {"0", "-5", Num(N)},
                      {Num(N), "0", Num(N)},
                      "Block 0 of the job's record cannot be true (a negative number); it is "
                      "fetched again from its begin"},
        HostileRecord{"garbage",
                      {"0", Num(H), Num(N)},
                      {"x", Num(N - H), "zz"},
                      "Block 1 of the job's record cannot be true (a value is missing or not a "
                      "number)"}),
    [](const ::testing::TestParamInfo<HostileRecord>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace halvoreen
