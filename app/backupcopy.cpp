#include "app/backupcopy.h"

#include <filesystem>

namespace halvoreen {

bool CopyJobFileBackup(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace halvoreen
