// A finished download as the record and the disk tell it, made to agree before a job starts.
#include "workers/completion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "store/jobrecord.h"
#include "tests/support/engine_harness.h"
#include "workers/blocklayout.h"
#include "workers/fileowner.h"
#include "workers/partialfile.h"

namespace halvoreen {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

// Each case builds a job with two blocks and a Phase, plants files and maybe a noted file
// identity, then checks the verdict of SettleFinishedJob, Phase and currsize afterwards, the
// store, the partial and final files, and how many log entries were written.
TEST(SettleFinishedJobTest, RecordAndFilesAgreeBeforeAStart) {
  // Ten bytes matches the "size" of 10 given to AddJob, so a planted file of this content has the
  // job's size; "other" has five bytes and does not.
  const std::string kData = "0123456789";  // the job's file, 10 bytes
  const struct Case {
    const char* what;
    const char* phase;
    // Plants the final and partial files (paths given).
    std::function<void(const std::string& final, const std::string& partial)> plant;
    // The verdict SettleFinishedJob must return for this layout.
    FinishedCheck expected;
    // When false, the serialized store must be identical afterwards and no log entry may appear;
    // when true, exactly one log entry is expected.
    bool changes;  // the record, the files and the log
    const char* phaseAfter;
    // "10" for a file kept in place, "0" for a record reset to fetch again, and "4" for an
    // unfinished record left as it was.
    const char* currsizeAfter;
    const char* finalAfter;  // content of the final file afterwards ("-": none)
    // The file whose identity the record notes: none (an older version's record), "final",
    // "partial", another file ("other"), or none with a second job targeting the file ("twin").
    const char* noted = nullptr;
  } cases[] = {
      {"finished, file in place", "4", [&](auto& f, auto&) { WriteFile(f, kData); },
       FinishedCheck::kInPlace, false, "4", "10", "0123456789"},
      {"finished, killed before its rename", "4", [&](auto&, auto& p) { WriteFile(p, kData); },
       FinishedCheck::kInPlace, true, "4", "10", "0123456789"},
      {"finished, file removed by the user", "4", [](auto&, auto&) {}, FinishedCheck::kFetchAgain,
       true, "0", "0", "-"},
      {"finished, a link in the file's place", "4",
       [](auto& f, auto&) { fs::create_symlink("/etc/hostname", f); }, FinishedCheck::kFetchAgain,
       true, "0", "0", "link"},
      {"unfinished record, killed after the rename", "0",
       [&](auto& f, auto&) { WriteFile(f, kData); }, FinishedCheck::kInPlace, true, "4", "10",
       "0123456789"},
      {"unfinished, a file of another size in the way", "0",
       [](auto& f, auto&) { WriteFile(f, "other"); }, FinishedCheck::kUnfinished, false, "0", "4",
       "other"},
      {"unfinished, a link of the right size in the way", "0",
       [&](auto& f, auto& p) {
         // The link's target holds the job's ten bytes, so following the link gives a file of the
         // right size; the case still expects kUnfinished, and the link stays.
         WriteFile(p + ".target", kData);
         fs::create_symlink(p + ".target", f);
       },
       FinishedCheck::kUnfinished, false, "0", "4", "link"},
      {"unfinished, partial file still there", "0",
       [&](auto& f, auto& p) {
         // The final and the partial file both hold the full content; with the partial file still
         // present, the record stays unfinished and the store unchanged.
         WriteFile(f, kData);
         WriteFile(p, kData);
       },
       FinishedCheck::kUnfinished, false, "0", "4", "0123456789"},
      {"finished, the job's own file in place", "4", [&](auto& f, auto&) { WriteFile(f, kData); },
       FinishedCheck::kInPlace, false, "4", "10", "0123456789", "final"},
      {"finished, another file in its place", "4", [&](auto& f, auto&) { WriteFile(f, kData); },
       FinishedCheck::kReplaced, true, "0", "0", "0123456789", "other"},
      {"finished, killed before the rename of its own file", "4",
       [&](auto&, auto& p) { WriteFile(p, kData); }, FinishedCheck::kInPlace, true, "4", "10",
       "0123456789", "partial"},
      {"finished, another's partial file of its size", "4",
       [&](auto&, auto& p) { WriteFile(p, kData); }, FinishedCheck::kFetchAgain, true, "0", "0",
       "-", "other"},
      {"unfinished, another job's finished file of its size", "0",
       [&](auto& f, auto&) { WriteFile(f, kData); }, FinishedCheck::kUnfinished, false, "0", "4",
       "0123456789", "other"},
      {"unfinished, its own file, killed after the rename", "0",
       [&](auto& f, auto&) { WriteFile(f, kData); }, FinishedCheck::kInPlace, true, "4", "10",
       "0123456789", "final"},
      {"unfinished older record, a file another job targets as well", "0",
       [&](auto& f, auto&) { WriteFile(f, kData); }, FinishedCheck::kUnfinished, false, "0", "4",
       "0123456789", "twin"},
  };
  // A fresh EngineHarness per case keeps records, files and logs from one case out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    const std::string final = h.downloads() + "/f.bin";
    // The blocks are [0,5) with 3 bytes done and [5,10) with 1 byte done, 4 in all, which is the
    // currsize the unfinished cases expect to find unchanged.
    const std::string job = h.AddJob("http://127.0.0.1:9/f.bin", 2, 8192,
                                     {{"LocalFile", final},
                                      {"size", "10"},
                                      {"currsize", "4"},
                                      {"beginpos0", "0"},
                                      {"currsize0", "3"},
                                      {"endpos0", "5"},
                                      {"beginpos1", "5"},
                                      {"currsize1", "1"},
                                      {"endpos1", "10"},
                                      {"Phase", c.phase}});
    // A finished record also gets full blocks (5 + 5) and a currsize of 10, so its record agrees
    // with itself before settling.
    if (std::string(c.phase) == "4") {
      h.store().WriteJobValue(job, "currsize0", "5");
      h.store().WriteJobValue(job, "currsize1", "5");
      h.store().WriteJobValue(job, "currsize", "10");
    }
    // The partial file is the final path plus ".qvd", the same path the checks below look at.
    c.plant(final, final + ".qvd");
    // A null noted means no identity is recorded, as in an older version's record.
    const std::string noted = c.noted ? c.noted : "";
    if (noted == "final" || noted == "partial") {
      NoteOwnFile(h.store(), job, FileIdentityAt(noted == "final" ? final : final + ".qvd"));
    } else if (noted == "other") {
      WriteFile(h.downloads() + "/other", kData);
      NoteOwnFile(h.store(), job, FileIdentityAt(h.downloads() + "/other"));
    } else if (noted == "twin") {
      h.AddJob("http://127.0.0.1:9/twin/f.bin", 1, 8192, {{"LocalFile", final}});
    }
    // The partial file's content is kept so it can be compared when it belongs to another file; it
    // is empty when no partial file was planted.
    const std::string partialBefore = fs::exists(final + ".qvd") ? ReadFile(final + ".qvd") : "";
    const std::string before = h.store().SerializeForTest();
    EXPECT_EQ(SettleFinishedJob(h.engine(), job), c.expected);
    const JobRecordView rec(h.store(), job);
    EXPECT_EQ(rec.Text(jobkey::kPhase), c.phaseAfter);
    EXPECT_EQ(rec.Text(jobkey::kCurrSize), c.currsizeAfter);
    if (!c.changes) {
      EXPECT_EQ(h.store().SerializeForTest(), before);
    }
    // For kInPlace the blocks must add up to the full 10 bytes; for kFetchAgain and kReplaced they
    // must add up to 0, so no stale progress is left.
    if (c.expected != FinishedCheck::kUnfinished) {
      EXPECT_EQ(JobTotal(10, rec.Blocks()), c.expected == FinishedCheck::kInPlace ? 10 : 0);
      // A partial file that is not the job's is left as it is.
      if (noted == "other") {
        EXPECT_EQ(ReadFile(final + ".qvd"), partialBefore);
      } else {
        EXPECT_FALSE(fs::exists(final + ".qvd"));
      }
    }
    const std::string finalAfter = c.finalAfter;
    if (finalAfter == "-") {
      // symlink_status does not follow links, so a dangling link at the path would still count as
      // present; "-" demands nothing at all there.
      EXPECT_FALSE(fs::exists(fs::symlink_status(final)));
    } else if (finalAfter == "link") {
      // "link" checks only that a symbolic link is still at the path, not what it points to.
      EXPECT_TRUE(fs::is_symlink(final));
    } else {
      EXPECT_EQ(ReadFile(final), finalAfter);
    }
    // The harness is spun before the log is counted, so entries from the settle step can arrive.
    h.Spin(20);
    EXPECT_EQ(h.LogTexts(job).size(), c.changes ? 1u : 0u);
  }
}

}  // namespace
}  // namespace halvoreen
