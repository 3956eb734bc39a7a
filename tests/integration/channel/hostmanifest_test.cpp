#include "integration/channel/hostmanifest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"

namespace halvoreen {
namespace {

using namespace test;

TEST(HostManifests, WrittenForEveryBrowserAndRemovedAgain) {
  TempDir home("halvoreen-home");
  const std::string host = "/opt/hal \"voreen\"/bin/halvoreen-nm-host";
  EXPECT_FALSE(HostManifestsOn(home.path()));
  WriteHostManifests(home.path(), host);
  EXPECT_TRUE(HostManifestsOn(home.path()));
  const std::vector<std::string> paths = HostManifestPaths(home.path());
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], home.file(".mozilla/native-messaging-hosts/halvoreen.json"));
  EXPECT_EQ(paths[1], home.file(".config/chromium/NativeMessagingHosts/halvoreen.json"));
  EXPECT_EQ(paths[2], home.file(".config/google-chrome/NativeMessagingHosts/halvoreen.json"));
  const std::string firefox = ReadText(paths[0]);
  EXPECT_NE(firefox.find("\"path\": \"/opt/hal \\\"voreen\\\"/bin/halvoreen-nm-host\""),
            std::string::npos)
      << firefox;
  EXPECT_NE(firefox.find("\"allowed_extensions\": [\"browser-integration@halvoreen\"]"),
            std::string::npos);
  EXPECT_NE(firefox.find("\"name\": \"halvoreen\""), std::string::npos);
  for (const std::string& chromium : {ReadText(paths[1]), ReadText(paths[2])}) {
    EXPECT_NE(
        chromium.find(
            "\"allowed_origins\": [\"chrome-extension://flbbnjmhefcbkgkiphndaoblgdmjpipm/\"]"),
        std::string::npos)
        << chromium;
    EXPECT_NE(chromium.find("\"type\": \"stdio\""), std::string::npos);
  }
  RemoveHostManifests(home.path());
  for (const std::string& path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_FALSE(HostManifestsOn(home.path()));
}

TEST(HostManifests, OnMeansTheFirstManifestExists) {
  TempDir home("halvoreen-home");
  const std::vector<std::string> paths = HostManifestPaths(home.path());
  std::filesystem::create_directories(std::filesystem::path(paths[1]).parent_path());
  WriteText(paths[1], "{}");
  EXPECT_FALSE(HostManifestsOn(home.path()));
  std::filesystem::create_directories(std::filesystem::path(paths[0]).parent_path());
  WriteText(paths[0], "{}");
  EXPECT_TRUE(HostManifestsOn(home.path()));
  // Removing copes with the missing ones.
  std::filesystem::remove(paths[1]);
  RemoveHostManifests(home.path());
  EXPECT_FALSE(HostManifestsOn(home.path()));
}

}  // namespace
}  // namespace halvoreen
