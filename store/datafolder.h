#pragma once
// Where the program keeps its job, settings and language files.

#include <string>

namespace halvoreen {

// $HALVOREEN_HOME when set; else the executable's folder when it is writable and the program is
// not installed; else ~/.local/share/halvoreen ($XDG_DATA_HOME/halvoreen; created). Never ends
// in "/". An installed program (see InstalledShareFolder) never keeps data in its bin/ folder,
// not even when it runs as root or from a prefix in the user's home.
std::string DataFolder();
// The same choice for a program whose executable lies in programFolder.
std::string DataFolderFor(const std::string& programFolder);

// The folder of the running executable; empty when it cannot be found.
std::string ProgramFolder();
// <programFolder>/../share/halvoreen when that folder exists (the program is installed, and the
// sample language file lies there); else empty.
std::string InstalledShareFolder(const std::string& programFolder);

struct DataFiles {
  std::string folder;
  std::string jobFile;       // Halvoreen.job
  std::string settingsFile;  // Halvoreen.ini
  std::string languageFile;  // Halvoreen.lan
  std::string backupFile;    // halvoreen.job.bak, a copy of the job file as last flushed
  std::string lockFile;      // Halvoreen.lock, held by the program that uses the job file
};
DataFiles DataFilesIn(const std::string& folder);
// The programs' files: DataFilesIn(DataFolder()), except that an installed program whose data
// folder has no language file reads the sample installed beside it.
DataFiles ProgramDataFiles();

// The user's download folder with a trailing "/": XDG download dir, else ~/Downloads/.
std::string DefaultDownloadDir();

}  // namespace halvoreen
