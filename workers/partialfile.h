#pragma once
// The partial file on disk: opened without following links and only when it is a plain file of
// this user, checked against the free space of its file system, allocated at full length
// (fallocate, else zero writes that a stop can cut short).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

// Opens path for writing without following a symbolic link; create: the file is made new, and
// anything already at path is refused (errno EEXIST), since it is not the caller's to write.
// Anything but a regular file of this user with no other names (a link, a folder, a device, a
// hard link to another file) is refused untouched. Returns the descriptor, or -1 with the reason
// in why (the system's text for a failing call) and errno telling the failure.
int OpenPartialFile(const std::string& path, bool create, std::string& why);

// Creates the partial file at path so that it is known before it has its name: known(fd) runs on
// the new file while it is still unnamed (O_TMPFILE; the caller records it), and then the file
// takes the name unless something has it. A crash in between leaves no file behind. Where the
// file system makes no unnamed files, the file is created at path at once (exclusively) and
// known runs after. -1 when it could not be made, with the reason in why and errno (EEXIST:
// something has the name).
int MakePartialFile(const std::string& path, const std::function<void(int fd)>& known,
                    std::string& why);

// What tells a file from every other that has lived at its place: its inode number and, where
// the file system keeps one, its birth time ("<inode>" or "<inode>:<seconds>.<nanoseconds>").
// A rename keeps it; a copy, or a new file of the same name, does not. Empty when fd cannot be
// examined.
std::string FileIdentity(int fd);
// The same for the file at path itself (a link is not followed); empty when there is none.
std::string FileIdentityAt(const std::string& path);
// True when two identities name one file: the inodes agree, and so do the birth times when both
// have one. An empty identity names no file.
bool SameFileIdentity(std::string_view a, std::string_view b);

enum class AllocateOutcome { kDone, kStopped, kFailed };
// Gives bytes [from, to) of fd disk space: fallocate where the file system has it; elsewhere
// zero writes in 1 MiB steps with stop() asked between steps and step(bytes done) told after
// each. "No space" or "file too big" ends at once, never retried with zero writes. kFailed
// leaves the reason in errno.
AllocateOutcome AllocateRange(int fd, int64_t from, int64_t to, const std::function<bool()>& stop,
                              const std::function<void(int64_t)>& step);

// Bytes this user may still write on the file system that holds folder; nullopt when the system
// does not say.
std::optional<int64_t> FreeSpaceIn(const std::string& folder);

// Moves a finished partial file to its name without ever replacing an existing file (or a link
// in its place). False with errno when it cannot be done.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace halvoreen
