#pragma once
// The states of a job's row; the number is also the row's state picture.

namespace halvoreen {

enum JobStateNumber { kStateStop = 0, kStateLoading = 1, kStatePause = 2, kStateWait = 3, kStateDone = 4 };

}  // namespace halvoreen
