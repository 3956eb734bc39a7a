#pragma once
// The states of a job; the number is also the row's state picture, and "Phase" 4 in the job
// record marks a finished job.

namespace halvoreen {

enum JobStateNumber {
  kStateStop = 0,
  kStateLoading = 1,
  kStatePause = 2,
  kStateWait = 3,
  kStateDone = 4
};

}  // namespace halvoreen
