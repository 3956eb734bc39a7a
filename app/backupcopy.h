#pragma once
// The ten-minute backup copy of the job file.

#include <string>

namespace halvoreen {

inline constexpr int kBackupIntervalMs = 600000;

// Copies from to to, replacing an existing copy atomically (a failure half-way leaves the old
// copy whole). A job file that cannot be read, or a copy that exists but cannot be read, is never
// replaced. False on any failure (callers ignore it).
bool CopyJobFileBackup(const std::string& from, const std::string& to);

}  // namespace halvoreen
