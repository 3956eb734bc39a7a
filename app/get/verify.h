#pragma once
// halvoreen-get --verify: the file of the finished job named by its address or its local file is
// hashed again and compared with the job's checksum (or --checksum's, which the job then keeps).
// The file is left as it is whatever the result.

#include <cstdio>
#include <functional>

namespace halvoreen {

class Engine;
struct GetOptions;

// Returns the exit status: done (the path on out), checksum mismatch (both values on err),
// nothing to verify, a file error, or interrupted when stop() turned true.
int RunVerify(Engine& engine, const GetOptions& options, bool terminal, std::FILE* out,
              std::FILE* err, const std::function<bool()>& stop);

}  // namespace halvoreen
