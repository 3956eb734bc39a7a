#pragma once
// The free space of the file system that holds a folder, for the check that a new job's file
// fits before its partial file is allocated.

#include <cstdint>
#include <optional>
#include <string>

namespace halvoreen {

// Bytes an unprivileged writer may still use on the file system of folder (or of its nearest
// existing parent, for a folder not made yet); nullopt when that cannot be learnt.
std::optional<int64_t> FreeBytesAt(const std::string& folder);

}  // namespace halvoreen
