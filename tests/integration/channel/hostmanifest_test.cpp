/*
 * Checks the native-messaging host manifests under a given home folder. HostManifestPaths yields
 * three files: Firefox first, then Chromium, then Chrome. WriteHostManifests writes each with the
 * host path escaped for JSON and returns one "path: reason" line for each file it could not write,
 * so one failure does not stop the others. RemoveHostManifests deletes them and tolerates files
 * that are already missing. HostManifestsOn looks only at the first path.
 */
#include "integration/channel/hostmanifest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/process.h"

namespace halvoreen {
namespace {

using namespace test;

TEST(HostManifests, WrittenForEveryBrowserAndRemovedAgain) {
  TempDir home("halvoreen-home");
  // The blanks and double quotes check the JSON escaping: each quote must come out as \" inside
  // the "path" value.
  const std::string host = "/opt/hal \"voreen\"/bin/halvoreen-nm-host";
  // Nothing has been written into a fresh home yet, so the manifests read as off.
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
  // Both Chromium-family files must carry the extension origin and the stdio type, unlike the
  // Firefox file, which uses allowed_extensions.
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

TEST(HostManifests, OneThatCannotBeWrittenIsNamedWithTheReasonAndTheOthersAreWritten) {
  namespace fs = std::filesystem;
  TempDir home("halvoreen-home");
  const std::vector<std::string> paths = HostManifestPaths(home.path());
  // Chromium's folder cannot be made: a file holds its place.
  fs::create_directories(home.file(".config"));
  WriteText(home.file(".config/chromium"), "a file");
  // A link planted at a guessable temporary name is not written through.
  fs::create_directories(fs::path(paths[0]).parent_path());
  const std::string victim = home.file("victim");
  WriteText(victim, "kept");
  // A link at the Firefox manifest's ".tmp" name must not be written through: the victim keeps
  // "kept", and the finished manifest is a regular file, not the link.
  ASSERT_EQ(symlink(victim.c_str(), (paths[0] + ".tmp").c_str()), 0);

  // Only Chromium's failure is reported, as path, ": ", strerror text and a newline; the Firefox
  // manifest is written despite the planted link.
  EXPECT_EQ(WriteHostManifests(home.path(), "/x"), paths[1] + ": " + std::strerror(ENOTDIR) + "\n");
  EXPECT_EQ(ReadText(victim), "kept");
  for (const std::string& path : {paths[0], paths[2]}) {
    EXPECT_NE(ReadText(path).find("\"path\": \"/x\""), std::string::npos) << path;
    EXPECT_FALSE(fs::is_symlink(path)) << path;
    // rw-r--r--: the owner writes, everyone may read.
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0644)) << path;
  }
}

TEST(HostManifests, OnMeansTheFirstManifestExists) {
  TempDir home("halvoreen-home");
  const std::vector<std::string> paths = HostManifestPaths(home.path());
  std::filesystem::create_directories(std::filesystem::path(paths[1]).parent_path());
  WriteText(paths[1], "{}");
  // A Chromium manifest alone does not count as on; only paths[0] is looked at.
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
