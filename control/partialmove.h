#pragma once
// Moves a job's partial file (its target path with ".qvd" appended) along with a new target:
// the folder is created, a file of the new name is replaced, nothing is asked and a failure
// leaves things as they were.

#include <string>

namespace halvoreen {

// True when the partial file of oldTarget now lies at newTarget + ".qvd".
bool MovePartialFile(const std::string& oldTarget, const std::string& newTarget);

}  // namespace halvoreen
