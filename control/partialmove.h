#pragma once
// Moves a job's partial file (its target path with ".qvd" appended) along with a new target:
// the folder is created, a file of the new name is replaced, nothing is asked and a failure
// leaves things as they were.

#include <string>

namespace halvoreen {

class JobStore;

// True when the partial file of oldTarget now lies at newTarget + ".qvd".
bool MovePartialFile(const std::string& oldTarget, const std::string& newTarget);

// The same for a job whose LocalFile is oldTarget, but only with a partial file that is the job's
// own (one another job made stays where it is), whose identity at its new place the job notes (a
// copy to another file system is a new file). True when the job's partial file now lies at
// newTarget + ".qvd", or when the job has none of its own to move.
bool MoveJobPartialFile(JobStore& store, const std::string& jobKey, const std::string& oldTarget,
                        const std::string& newTarget);

}  // namespace halvoreen
