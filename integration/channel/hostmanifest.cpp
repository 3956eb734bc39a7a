/*
 * Writes, removes and detects the native-messaging manifests that let browsers start the host
 * program at a given path: one for Firefox and two for Chromium-family browsers, all under the
 * user's home. The JSON is built by joining strings, with JsonQuoted escaping each value, and each
 * file is written atomically.
 */
#include "integration/channel/hostmanifest.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "store/atomicfile.h"

namespace halvoreen {
namespace {

namespace fs = std::filesystem;

std::string JsonQuoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Manifest(const std::string& hostPath, const std::string& allowedKey,
                     const std::string& allowed) {
  return "{\n  \"name\": " + JsonQuoted(kNativeHostName) +
         ",\n  \"description\": \"Hands links from the browser to Halvoreen\",\n  \"path\": " +
         JsonQuoted(hostPath) + ",\n  \"type\": \"stdio\",\n  " + JsonQuoted(allowedKey) + ": [" +
         JsonQuoted(allowed) + "]\n}\n";
}

}  // namespace

std::vector<std::string> HostManifestPaths(const std::string& home) {
  const std::string file = std::string("/") + kNativeHostName + ".json";
  // The Firefox path must stay first, because WriteHostManifests gives index 0 the Firefox
  // manifest and HostManifestsOn looks only at that file.
  return {home + "/.mozilla/native-messaging-hosts" + file,
          home + "/.config/chromium/NativeMessagingHosts" + file,
          home + "/.config/google-chrome/NativeMessagingHosts" + file};
}

std::string FirefoxHostManifest(const std::string& hostPath) {
  return Manifest(hostPath, "allowed_extensions", kGeckoExtensionId);
}

std::string ChromiumHostManifest(const std::string& hostPath) {
  return Manifest(hostPath, "allowed_origins",
                  std::string("chrome-extension://") + kChromiumExtensionId + "/");
}

std::string WriteHostManifests(const std::string& home, const std::string& hostPath) {
  const std::vector<std::string> paths = HostManifestPaths(home);
  std::string failures;
  for (size_t i = 0; i < paths.size(); ++i) {
    // A folder that cannot be made fails the write below, which says why.
    std::error_code ec;
    fs::create_directories(fs::path(paths[i]).parent_path(), ec);
    // Temporary file and rename: a browser never reads half a manifest.
    int error = 0;
    if (!WriteFileAtomically(
            paths[i], i == 0 ? FirefoxHostManifest(hostPath) : ChromiumHostManifest(hostPath), 0644,
            &error))
      failures += paths[i] + ": " + std::strerror(error) + "\n";
  }
  // Empty when every write succeeded; otherwise one line per failed file, giving its path and the
  // reason.
  return failures;
}

void RemoveHostManifests(const std::string& home) {
  std::error_code ec;
  // Errors, including a file that does not exist, are ignored.
  for (const std::string& path : HostManifestPaths(home)) fs::remove(path, ec);
}

bool HostManifestsOn(const std::string& home) {
  std::error_code ec;
  return fs::exists(HostManifestPaths(home).front(), ec);
}

std::string UserHomeFolder() {
  // Uses HOME when it is an absolute path, otherwise the password database entry, otherwise an
  // empty string.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* account = getpwuid(getuid()); account && account->pw_dir)
    return account->pw_dir;
  return {};
}

}  // namespace halvoreen
