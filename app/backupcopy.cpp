#include "app/backupcopy.h"

#include <cerrno>

#include "store/atomicfile.h"

namespace halvoreen {

bool CopyJobFileBackup(const std::string& from, const std::string& to) {
  const auto text = ReadWholeFile(from);
  if (!text) return false;
  // Someone else's copy, or one the system cannot read now: left as it is.
  if (!ReadWholeFile(to) && errno != ENOENT) return false;
  return WriteFileAtomically(to, *text, 0600);
}

}  // namespace halvoreen
