#pragma once
// The ten-minute backup copy of the job file.

#include <string>

namespace halvoreen {

inline constexpr int kBackupIntervalMs = 600000;

// Copies from to to, replacing an existing copy. False on any failure (callers ignore it).
bool CopyJobFileBackup(const std::string& from, const std::string& to);

}  // namespace halvoreen
