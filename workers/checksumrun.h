#pragma once
// The checksum of a job's file: the one it must meet (the user's, else the server's), the
// server's taken from a reply, and the verification of a complete file before the job is called
// finished, read on a thread of its own.

#include <optional>
#include <string>
#include <string_view>

#include "store/checksum.h"

namespace halvoreen {

class WorkerHost;

// A reply's Repr-Digest or Digest header names the file's checksum: kept as the job's server
// checksum unless one is kept already (logged once, by connection p).
void KeepServerChecksum(WorkerHost& host, const std::string& jobKey, int p,
                        std::string_view reprDigest, std::string_view digest);

// Connection p's job is complete: its partial file is hashed on a thread of its own (progress in
// the row) and the job then ends through EndJob: finished and renamed when the file meets sum;
// otherwise it keeps its partial name and ends halted with kChecksumMismatch (both values in the
// log and in ChecksumGot), with kFileError when the file could not be read, or as stopped when a
// stop came first (the next run verifies again). The slot stays taken meanwhile.
void VerifyThenEndJob(WorkerHost& host, int p, const Checksum& sum, bool allStopped);

}  // namespace halvoreen
