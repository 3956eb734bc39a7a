// Preloaded by fdatasync_cost.sh to take the partial files' syncs out of a download, so that
// their cost can be measured against the same program with them.
#include <fcntl.h>

extern "C" int fdatasync(int) { return 0; }
