#pragma once
// The name of a new job's file: a server's name made a plain name that fits the file system, and
// one that nothing uses yet in its folder. A name is taken while a file (or link, or folder) of
// that name or of its partial file's name exists, or while another stored job targets it; a
// taken name gets " (1)", " (2)", ... before its extension, as browsers name a second copy of a
// download.

#include <cstddef>
#include <optional>
#include <string>

namespace halvoreen {

class JobStore;

// The longest file name, in bytes, that leaves room for the partial file's ".qvd" within the
// 255 bytes file systems allow.
inline constexpr size_t kMaxFileNameBytes = 251;
// A server file name reduced to a plain name (no "/" or "\", not "." or "..", no controls),
// shortened to kMaxFileNameBytes.
std::string SafeFileName(const std::string& name);
// name cut to maxBytes, keeping its extension.
std::string ShortenedFileName(const std::string& name, size_t maxBytes);

// Candidate n of name (n = 0: name itself): "setup.exe" -> "setup (2).exe", "a.tar.gz" ->
// "a (2).tar.gz", "README" -> "README (2)", ".profile" -> ".profile (2)". The stem is shortened
// (never inside a UTF-8 sequence) so that a candidate never grows past kMaxFileNameBytes.
std::string NumberedFileName(const std::string& name, int n);

// True when the target path is in use: something exists at path or at its partial file's path,
// or a job of the store other than self has path as its LocalFile.
bool TargetTaken(const JobStore& store, const std::string& path, const std::string& self);

// How many numbered candidates are tried before a folder counts as full of that name.
inline constexpr int kNumberedNames = 9999;

// The first candidate of name that is free in folder (which ends in "/") for the job self;
// nullopt when none of kNumberedNames is.
std::optional<std::string> FreeFileName(const JobStore& store, const std::string& folder,
                                        const std::string& name, const std::string& self);

}  // namespace halvoreen
