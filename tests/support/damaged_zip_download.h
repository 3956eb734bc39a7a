#pragma once
// A zip archive of a few hundred MiB served by nginx through a CorruptingServer that damages two
// of its entries (a stored one and a deflated one) while still answering every range correctly.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/corrupting_server.h"
#include "tests/support/nginx_peer.h"
#include "tests/support/zip_fixtures.h"

namespace halvoreen::test {

class DamagedZipDownload {
 public:
  explicit DamagedZipDownload(int mib = 200);

  std::string url() const { return server_->url("/big.zip"); }
  const FixtureArchive& archive() const { return fixtures_.archive("big.zip"); }
  // The entries the server damages, in directory order.
  const std::vector<FixtureEntry>& damaged() const { return damaged_; }
  const std::string& sha256() const { return sha256_; }
  CorruptingServer& server() { return *server_; }

 private:
  ZipFixtures fixtures_;
  std::unique_ptr<NginxPeer> nginx_;
  std::vector<FixtureEntry> damaged_;
  std::unique_ptr<CorruptingServer> server_;
  std::string sha256_;
};

// After StopCorrupting: every request that fetched data began inside a damaged entry's range, and
// every damaged range was asked for from its first byte. Size probes do not count.
::testing::AssertionResult OnlyDamagedRangesFetched(const std::vector<ServedRequest>& requests,
                                                    const std::vector<FixtureEntry>& damaged);

}  // namespace halvoreen::test
