#pragma once
// Where the program keeps its job, settings and language files.

#include <string>

namespace halvoreen {

// $HALVOREEN_HOME when set; else the executable's folder when it is writable; else
// ~/.local/share/halvoreen (created). Never ends in "/".
std::string DataFolder();

struct DataFiles {
  std::string folder;
  std::string jobFile;       // Halvoreen.job
  std::string settingsFile;  // Halvoreen.ini
  std::string languageFile;  // Halvoreen.lan
  std::string backupFile;    // halvoreen.job.bak, a copy of the job file as last flushed
  std::string lockFile;      // Halvoreen.lock, held by the program that uses the job file
};
DataFiles DataFilesIn(const std::string& folder);

// The user's download folder with a trailing "/": XDG download dir, else ~/Downloads/.
std::string DefaultDownloadDir();

}  // namespace halvoreen
