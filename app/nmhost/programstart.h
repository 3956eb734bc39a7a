#pragma once
// Starting the desktop program from the native-messaging host, detached from the browser: a
// session of its own (the browser may end the host's group) and no share in the host's pipes.

#include <sys/types.h>

#include <string>

namespace halvoreen {

// "halvoreen" beside this executable when it is there, else "halvoreen" as found in PATH.
std::string DesktopProgram();

// The started process, or -1.
pid_t StartDetached(const std::string& program);

// True once the started process has ended (it is then reaped).
bool Ended(pid_t pid);

}  // namespace halvoreen
