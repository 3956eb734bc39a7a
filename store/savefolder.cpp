/*
 * Finds the nearest existing folder at or above the given path and tries to create a uniquely
 * named file in it, returning a translated reason at the first failure.
 */
#include "store/savefolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "store/translation.h"

namespace halvoreen {

std::string SaveFolderProblem(const std::string& folder) {
  namespace fs = std::filesystem;
  auto problem = [&](const std::string& reason) {
    return T("Files can't be saved in the folder") + " " + folder + ": " + reason;
  };
  std::error_code ec;
  // Empty text stands for the current folder.
  fs::path at = fs::absolute(fs::path(folder.empty() ? "." : folder), ec).lexically_normal();
  if (ec) return problem(ec.message());
  // A trailing slash leaves an empty file name: "/a/b/" becomes "/a/b".
  if (!at.has_filename() && at != at.root_path()) at = at.parent_path();
  // Walks up to the nearest existing ancestor; when even the root is missing, the text for ENOENT
  // is given.
  while (!fs::exists(at, ec)) {
    if (ec && ec != std::errc::no_such_file_or_directory) return problem(ec.message());
    if (at == at.root_path()) return problem(std::strerror(ENOENT));
    at = at.parent_path();
  }
  if (!fs::is_directory(at, ec)) return problem(at.string() + " " + T("is not a folder"));
  // Asking the file system itself: permission bits do not tell about read-only mounts, pseudo
  // file systems or the privileges of the user.
  std::string probe = (at / ".halvoreen-XXXXXX").string();
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  // The probe file is closed and unlinked at once; only whether it could be created matters.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return problem(std::strerror(errno));
  close(fd);
  unlink(name.data());
  return {};
}

}  // namespace halvoreen
