#pragma once
// Whether files can be made in a folder a job is to save into, asked before the job is stored:
// a folder that does not exist yet is made at the job's start, so its nearest existing parent is
// what must take new files.

#include <string>

namespace halvoreen {

// Empty when a file can be made in folder (or in the parent that will hold it); otherwise why
// not, translated, naming the folder.
std::string SaveFolderProblem(const std::string& folder);

}  // namespace halvoreen
