// What an FTP server says: passive-mode replies, transfer-start replies and listings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "workers/ftpclient.h"
#include "workers/ftptexts.h"

using namespace halvoreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  FtpReply reply;
  reply.text = input;
  // For both passive-mode reply codes, 227 and 229, PassivePort must return either -1 or a port
  // from 0 to 65535, whatever text the server sent.
  for (int code : {227, 229}) {
    reply.code = code;
    const int port = PassivePort(reply);
    if (port != -1 && (port < 0 || port > 65535)) __builtin_trap();
  }
  (void)ReplySize(input);
  (void)ListingFileDate(input, 1700000000);
  return 0;
}
