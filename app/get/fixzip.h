#pragma once
// halvoreen-get --fix-zip: the finished job named by its address or its local file has its
// archive tested, and the ranges of damaged entries become blocks again, so that resuming the job
// fetches only them.

#include <cstdio>
#include <optional>
#include <string>

namespace halvoreen {

class Engine;
struct GetOptions;

struct FixZipRun {
  std::string jobKey;             // the job to resume
  std::optional<int> exitStatus;  // set when the program ends here
};

// The job whose URL is target (as typed) or whose local file is target; empty when none.
std::string FindJobByUrlOrFile(Engine& engine, const std::string& target);

// Tests and repairs; prints each damaged entry (and, on a terminal, the progress) to out.
FixZipRun RunFixZip(Engine& engine, const GetOptions& options, std::FILE* out);

}  // namespace halvoreen
