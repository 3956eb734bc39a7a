/*
 * Builds a large fixture archive, serves its folder through nginx, and puts a CorruptingServer in
 * front that damages two entries. It also records the SHA-256 of the undamaged file.
 * OnlyDamagedRangesFetched then checks the server's request log against those entries.
 */
#include "tests/support/damaged_zip_download.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/engine_harness.h"

namespace halvoreen::test {

DamagedZipDownload::DamagedZipDownload(int mib) : fixtures_({"big", std::to_string(mib)}) {
  const FixtureArchive& a = archive();
  nginx_ = std::make_unique<NginxPeer>(
      NginxOptions{std::filesystem::path(a.path).parent_path().string()});
  // A stored entry of random data near the start and a deflated text entry in the second half.
  damaged_ = {a.entries[6], a.entries[a.entries.size() * 2 / 3 | 1]};
  // Each offset is the middle of an entry's compressed data, data + compressed / 2; for example,
  // data 1000 and compressed 500 give 1250. The second entry's index is made odd by | 1, so 300
  // entries give 200 | 1 = 201.
  std::vector<int64_t> offsets;
  for (const FixtureEntry& e : damaged_) offsets.push_back(e.data + e.compressed / 2);
  server_ = std::make_unique<CorruptingServer>(nginx_->url(""), offsets);
  sha256_ = Sha256OfFile(a.path);
}

::testing::AssertionResult OnlyDamagedRangesFetched(const std::vector<ServedRequest>& requests,
                                                    const std::vector<FixtureEntry>& damaged) {
  // Only requests after StopCorrupting count; size probes and non-GET requests are skipped. A
  // counted request must start within some damaged entry's [first, last] and be answered 206.
  // askedFromStart marks the entries that were requested exactly from their first byte.
  std::vector<bool> askedFromStart(damaged.size(), false);
  std::string fetches;
  for (const ServedRequest& r : requests) {
    if (!r.clean || r.probe() || r.method != "GET") continue;
    fetches += " " + r.range + " (" + std::to_string(r.sent) + " bytes sent)";
    bool inside = false;
    for (size_t i = 0; i < damaged.size(); ++i) {
      inside = inside || (damaged[i].first <= r.first && r.first <= damaged[i].last);
      askedFromStart[i] = askedFromStart[i] || r.first == damaged[i].first;
    }
    if (!inside || r.status != 206)
      return ::testing::AssertionFailure()
             << "request " << r.range << " (" << r.status << ") outside the damaged ranges";
  }
  for (size_t i = 0; i < damaged.size(); ++i)
    if (!askedFromStart[i])
      return ::testing::AssertionFailure()
             << "the range of " << damaged[i].name << " was not fetched from " << damaged[i].first;
  // On success, the message lists every counted fetch with its bytes sent.
  return ::testing::AssertionSuccess() << "fetched again:" << fetches;
}

}  // namespace halvoreen::test
