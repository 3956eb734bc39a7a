#pragma once
// The flush of a connection's received bytes into the partial file, under JobLock, never past
// the block's end; it keeps the block counters of the job record current.

#include <cstdint>

namespace halvoreen {

class WorkerHost;

// kind: HTTP transfers need an announced length; FTP ones do not. firstOfTransfer: the all-zero
// refusal applies to the first buffer of a transfer only. Closing the transfer sets ConnClosed;
// the caller then cuts it.
void FlushBuffer(WorkerHost& host, int p, bool http, int64_t announcedLength, bool firstOfTransfer);

}  // namespace halvoreen
