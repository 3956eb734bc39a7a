#pragma once
// Whole-file reads and crash-safe replacement of a file (temporary file, flush, rename).

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

std::optional<std::string> ReadWholeFile(const std::string& path);
// Writes data to a temporary file beside path, syncs it and renames it over path. On any
// failure the previous file is left untouched, the temporary file is removed and false returned;
// errorNumber, when given, receives the errno of the step that failed.
bool WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode = 0600,
                         int* errorNumber = nullptr);

}  // namespace halvoreen
