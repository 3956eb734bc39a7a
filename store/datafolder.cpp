/*
 * Chooses where the program keeps its files and names those files. DataFolderFor tries, in order,
 * the HALVOREEN_HOME variable, then the program's own folder when it is writable and not an
 * installed copy, then the XDG data folder. DataFilesIn derives every file path from the chosen
 * folder, and ProgramDataFiles falls back to the installed language file.
 */
#include "store/datafolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "store/inidocument.h"

namespace fs = std::filesystem;

namespace halvoreen {
namespace {

std::string Home() {
  const char* h = std::getenv("HOME");
  // An unset or empty HOME falls back to "/tmp".
  return (h && *h) ? h : "/tmp";
}

std::string StripSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Reads XDG_DOWNLOAD_DIR from user-dirs.dirs, expanding $HOME.
std::string XdgDownloadDir() {
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  std::string file = (cfg && *cfg ? std::string(cfg) : Home() + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = TrimBlanks(line);
    if (l.rfind("XDG_DOWNLOAD_DIR=", 0) != 0) continue;
    // 17 is the length of "XDG_DOWNLOAD_DIR=". A quoted value loses its quotes and a leading
    // "$HOME" is expanded; other variables stay as written.
    std::string v(l.substr(17));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
    return v;
  }
  return {};
}

}  // namespace

std::string ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string InstalledShareFolder(const std::string& programFolder) {
  if (programFolder.empty()) return {};
  // A program in "/usr/bin" counts as an installed copy when "/usr/share/halvoreen" is a folder.
  const fs::path share = fs::path(programFolder).parent_path() / "share" / "halvoreen";
  std::error_code ec;
  return fs::is_directory(share, ec) ? share.lexically_normal().string() : std::string();
}

std::string DataFolder() { return DataFolderFor(ProgramFolder()); }

std::string DataFolderFor(const std::string& programFolder) {
  if (const char* env = std::getenv("HALVOREEN_HOME"); env && *env) {
    std::error_code ec;
    // A folder that cannot be created is still returned, since the error is ignored.
    fs::create_directories(env, ec);
    return StripSlash(env);
  }
  std::error_code ec;
  if (!programFolder.empty() && InstalledShareFolder(programFolder).empty() &&
      access(programFolder.c_str(), W_OK) == 0)
    return StripSlash(programFolder);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string folder = (xdg && *xdg ? std::string(xdg) : Home() + "/.local/share") + "/halvoreen";
  fs::create_directories(folder, ec);
  return folder;
}

DataFiles DataFilesIn(const std::string& folder) {
  DataFiles f;
  f.folder = StripSlash(folder);
  f.jobFile = f.folder + "/Halvoreen.job";
  f.settingsFile = f.folder + "/Halvoreen.ini";
  f.languageFile = f.folder + "/Halvoreen.lan";
  f.backupFile = f.folder + "/halvoreen.job.bak";
  f.lockFile = f.folder + "/Halvoreen.lock";
  return f;
}

DataFiles ProgramDataFiles() {
  const std::string program = ProgramFolder();
  DataFiles f = DataFilesIn(DataFolderFor(program));
  std::error_code ec;
  // When the data folder has no language file, the copy in the installed share folder is used if
  // it exists.
  if (!fs::exists(f.languageFile, ec)) {
    const std::string share = InstalledShareFolder(program);
    if (!share.empty() && fs::is_regular_file(share + "/Halvoreen.lan", ec))
      f.languageFile = share + "/Halvoreen.lan";
  }
  return f;
}

std::string DefaultDownloadDir() {
  std::string dir = XdgDownloadDir();
  if (dir.empty()) dir = Home() + "/Downloads";
  // dir is never empty here, because an empty XDG value was replaced above, so back() is valid.
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace halvoreen
