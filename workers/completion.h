#pragma once
// Before a job starts, its record and the files on disk are made to agree about a finished
// download: a run killed between its last byte and the next job-file write loses no completion,
// and a finished file the user removed is fetched again instead of being called complete.

#include <string>

namespace halvoreen {

class WorkerHost;

enum class FinishedCheck {
  kUnfinished,  // the job resumes as its blocks say
  kInPlace,     // the finished file is in its place; the record says so now
  kFetchAgain,  // the job was finished but its file is gone: its blocks start from zero
  kReplaced,    // the file in the finished file's place is not the job's: likewise
};

// Compares the job's record with its final and partial files (links are never followed); a
// file counts as the job's as OwnerOf says, and a finished file in place whenever the record
// notes no identity (as an older version wrote it):
// - finished, the job's final file present: in place;
// - finished, another final file in its place: the blocks are reset and "Phase" becomes 0;
//   replaced (the run that follows names the file anew);
// - finished, final file missing, a partial file of the job's own of its size: the rename that a
//   kill cut off is done now (never replacing a file); in place;
// - finished, neither file (or none of the job's): the blocks are reset and "Phase" becomes 0;
//   fetch again;
// - unfinished, no partial file, a regular final file of the job's own of exactly its size: the
//   run that made it was killed before its record was written; the record is completed; in place.
// Each change is logged.
FinishedCheck SettleFinishedJob(WorkerHost& host, const std::string& jobKey);

}  // namespace halvoreen
