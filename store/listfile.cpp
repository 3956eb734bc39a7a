#include "store/listfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/atomicfile.h"
#include "store/inidocument.h"
#include "store/textlines.h"

namespace halvoreen {
namespace {

bool IsImportable(std::string_view line) {
  for (std::string_view scheme : {"http://", "https://", "ftp://"})
    if (StartsWithNoCase(line, scheme)) return true;
  return false;
}

std::string SystemText(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

}  // namespace

std::vector<std::string> ImportableAddresses(std::string_view text) {
  std::vector<std::string> out;
  // NextTextLine returns the line's text and where the next line starts, and pos jumps there.
  for (size_t pos = 0; pos < text.size();) {
    const TextLine line = NextTextLine(text, pos);
    if (IsImportable(line.text)) out.emplace_back(line.text);
    pos = line.end;
  }
  return out;
}

std::string AddressListText(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) {
    out += a;
    // The last address also gets its CRLF, and an empty list gives empty text.
    out += "\r\n";
  }
  return out;
}

AddressListRead ReadAddressList(const std::string& path) {
  AddressListRead r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.error = SystemText(path, errno);
    return r;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A folder, a failing disk: the addresses read so far are not handed over.
      r.error = SystemText(path, errno);
      ::close(fd);
      return r;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // The list counts as read only after the whole file was read. An empty file gives ok with no
  // addresses.
  r.ok = true;
  r.addresses = ImportableAddresses(text);
  return r;
}

std::string WriteAddressList(const std::string& path, const std::vector<std::string>& addresses) {
  int error = 0;
  if (WriteFileAtomically(path, AddressListText(addresses), 0644, &error)) return {};
  // If the writer reports no error code, EIO stands in, so the message still tells of a failure.
  return SystemText(path, error ? error : EIO);
}

}  // namespace halvoreen
