#pragma once
// Texts of the FTP dialogue that the worker reads: the size in a transfer-start reply and the
// modification time of a directory listing's first entry.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace halvoreen {

// "150 Opening data connection for a.zip (123456 bytes)" gives 123456: the text after the first
// "(" of the reply's first line (at most 255 characters), up to its first space, as a number;
// 0 when that is not a number.
int64_t ReplySize(const std::string& reply);

// The modification time of the first entry of a detailed listing, Unix ("-rw-r--r-- 1 u g 5 Jan
// 5 12:34 a.zip", or with a year instead of the time) or MS-DOS ("01-05-23 12:34PM 5 a.zip")
// form, in the program's date-time text. A Unix entry without a year is in the last twelve
// months before now. Nothing when the listing has no entry or no readable time.
std::optional<std::string> ListingFileDate(const std::string& listing, std::time_t now);

}  // namespace halvoreen
