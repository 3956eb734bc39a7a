#include "workers/freespace.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <limits>

namespace halvoreen {

std::optional<int64_t> FreeBytesAt(const std::string& folder) {
  std::filesystem::path at = folder;
  std::error_code ec;
  // A target folder is made when the partial file is; until then its parent's file system counts.
  while (!at.empty() && !std::filesystem::exists(at, ec)) at = at.parent_path();
  if (at.empty()) at = ".";
  struct statvfs fs {};
  if (statvfs(at.c_str(), &fs) != 0) return std::nullopt;
  const unsigned long long unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  const auto most = static_cast<unsigned long long>(std::numeric_limits<int64_t>::max());
  if (unit != 0 && fs.f_bavail > most / unit) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(fs.f_bavail * unit);
}

}  // namespace halvoreen
