/*
 * Moves a job's ".qvd" partial file when its target path changes. MovePartialFile tries a rename
 * first and, when that fails, copies the file and removes the source. MoveJobPartialFile first
 * checks ownership through the file's identity, then calls MovePartialFile, then notes the
 * identity at the new place as the job's own.
 */
#include "control/partialmove.h"

#include <filesystem>
#include <system_error>

#include "workers/fileowner.h"
#include "workers/partialfile.h"

namespace halvoreen {

bool MovePartialFile(const std::string& oldTarget, const std::string& newTarget) {
  namespace fs = std::filesystem;
  if (oldTarget.empty() || newTarget.empty() || oldTarget == newTarget) return false;
  const fs::path from = oldTarget + ".qvd";
  const fs::path to = newTarget + ".qvd";
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return false;
  if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
  fs::rename(from, to, ec);
  if (!ec) return true;
  // Another file system: copy, then remove the original only once the copy is whole.
  ec.clear();
  // A failed copy is removed again, so the source stays the only partial file.
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) {
    fs::remove(to, ec);
    return false;
  }
  fs::remove(from, ec);
  return true;
}

bool MoveJobPartialFile(JobStore& store, const std::string& jobKey, const std::string& oldTarget,
                        const std::string& newTarget) {
  if (oldTarget.empty() || newTarget.empty() || oldTarget == newTarget) return true;
  const std::string identity = FileIdentityAt(oldTarget + ".qvd");
  // An empty identity or another job's file counts as nothing to move, so the call reports success
  // without touching the file.
  if (identity.empty() || OwnerOf(store, jobKey, identity) == FileOwner::kOther) return true;
  if (!MovePartialFile(oldTarget, newTarget)) return false;
  const std::string moved = FileIdentityAt(newTarget + ".qvd");
  if (!moved.empty()) NoteOwnFile(store, jobKey, moved);
  return true;
}

}  // namespace halvoreen
