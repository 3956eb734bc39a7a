#pragma once
// The native-messaging host manifests that let the browsers start halvoreen-nm-host for the
// Halvoreen extension: one for Firefox and one for each browser of the Chromium family, in the
// user's profile folders. The integration is on exactly when the first (Firefox's) exists.

#include <string>
#include <vector>

namespace halvoreen {

// The host's name as the extension calls it (chrome.runtime.sendNativeMessage).
inline constexpr char kNativeHostName[] = "halvoreen";
// The extension's identity in Chromium (fixed by the key in its manifest) and in Firefox.
inline constexpr char kChromiumExtensionId[] = "flbbnjmhefcbkgkiphndaoblgdmjpipm";
inline constexpr char kGeckoExtensionId[] = "browser-integration@halvoreen";

// The manifest files under home, Firefox's first:
//   ~/.mozilla/native-messaging-hosts/, ~/.config/chromium/NativeMessagingHosts/,
//   ~/.config/google-chrome/NativeMessagingHosts/
std::vector<std::string> HostManifestPaths(const std::string& home);

std::string FirefoxHostManifest(const std::string& hostPath);
std::string ChromiumHostManifest(const std::string& hostPath);

// Writes every manifest (folders created as needed) naming hostPath, the absolute path of
// halvoreen-nm-host. A manifest that cannot be written is left out, the others are written;
// the result names each one left out with the reason, a line each (empty when none was).
std::string WriteHostManifests(const std::string& home, const std::string& hostPath);
// Removes every manifest; missing ones are no error.
void RemoveHostManifests(const std::string& home);
bool HostManifestsOn(const std::string& home);

// $HOME, else the home folder of the user's account entry.
std::string UserHomeFolder();

}  // namespace halvoreen
