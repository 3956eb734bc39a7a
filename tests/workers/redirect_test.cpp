// Which redirect targets are stored, and under which keys.
#include "workers/redirect.h"

#include <gtest/gtest.h>

#include "store/jobstore.h"

namespace halvoreen {
namespace {

// Job 1's own URL and job 2's URL are stored so the cases can show that both are refused as
// targets.
TEST(RecordRedirectTest, AcceptsOnlyUsableNewAddresses) {
  std::atomic<bool> stop{false};
  JobStore store(stop);
  store.AddJob("1");
  store.WriteJobValue("1", "URL", "http://h/dl?id=3");
  store.AddJob("2");
  store.WriteJobValue("2", "URL", "http://other/a.zip");
  struct {
    const char* target;
    bool accepted;
  } cases[] = {
      {"http://mirror/files/a.zip", true},
      {"FTP://mirror/pub/a.zip", true},
      {"https://secure/a.zip", true},
      {"HTTP://mirror/a.zip", false},
      {"http://mirror/folder/", false},
      {"http://other/a.zip", false},  // the URL of a job
      {"http://h/dl?id=3", false},    // this job's own URL
      {"gopher://x/a", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RecordRedirect(store, "1", 2, c.target), c.accepted) << c.target;
  // A target with user, password and port is split across keys that all end in the index 2. The
  // path keeps its trailing slash, and the file name is stored on its own.
  ASSERT_TRUE(RecordRedirect(store, "1", 2, "http://u:pw@mirror:8080/files/a.zip"));
  EXPECT_EQ(store.ReadJobValue("1", "ReUrl2", ""), "http://u:pw@mirror:8080/files/a.zip");
  EXPECT_EQ(store.ReadJobValue("1", "ReServer2", ""), "mirror");
  EXPECT_EQ(store.ReadJobValue("1", "RePort2", ""), "8080");
  EXPECT_EQ(store.ReadJobValue("1", "Reusername2", ""), "u");
  EXPECT_EQ(store.ReadJobValue("1", "Repassword2", ""), "pw");
  EXPECT_EQ(store.ReadJobValue("1", "Reserverpath2", ""), "/files/");
  EXPECT_EQ(store.ReadJobValue("1", "Reserverfilename2", ""), "a.zip");
  // Nothing is stored under another index, so the default comes back.
  EXPECT_EQ(store.ReadJobValue("1", "ReUrl0", "none"), "none");
}

}  // namespace
}  // namespace halvoreen
