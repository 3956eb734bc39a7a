#pragma once
// Which job a file in a job's place belongs to. A job notes the identity (FileIdentity) of the
// partial file it creates in its record; the finished file keeps that identity, as renames do. A
// record written before identities were noted has none: its job takes the file at its target for
// its own when no other stored job targets the same path.

#include <string>

namespace halvoreen {

class JobStore;

// The job's PartialFileId holds the identity of its partial file, or this while the job has made
// none (no file at its name is its own then).
inline constexpr char kNoOwnFile[] = "none";

enum class FileOwner {
  kThisJob,   // the file is the one the job noted
  kUnproven,  // the job noted none and no other stored job targets its path: taken as its own
  kOther,     // another file, one that cannot be examined, or a path other jobs target as well
};

// The owner of the file whose identity is given, lying at the job's target or partial path.
FileOwner OwnerOf(const JobStore& store, const std::string& jobKey, const std::string& identity);

// Notes identity as that of the job's partial file.
void NoteOwnFile(JobStore& store, const std::string& jobKey, const std::string& identity);

}  // namespace halvoreen
