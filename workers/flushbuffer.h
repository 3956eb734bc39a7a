#pragma once
// The flush of a connection's received bytes into the partial file, under JobLock, never past
// the block's end; it keeps the block counters of the job record current.

#include <cstdint>

namespace halvoreen {

class WorkerHost;

// The caller has checked that the transfer is the requested range (an HTTP reply's status and
// Content-Range; its length may be unknown). firstOfTransfer: the all-zero refusal applies to the
// first buffer of a transfer only. Closing the transfer sets ConnClosed; the caller then cuts it.
void FlushBuffer(WorkerHost& host, int p, bool firstOfTransfer);

}  // namespace halvoreen
