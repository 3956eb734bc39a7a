#include "app/get/getoptions.h"

#include "store/linebreak.h"
#include "store/numbers.h"

namespace halvoreen {
namespace {

std::optional<int> Number(const std::string& text, int lo, int hi) {
  auto v = ParseInteger(text);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

std::string GetUsage() {
  return "Usage: halvoreen-get [options] URL\n"
         "       halvoreen-get --fix-zip URL|FILE\n"
         "Downloads one http://, https://, ftp:// or qvd:// address over up to ten connections.\n"
         "A job that already exists for URL is resumed.\n\n"
         "  -n N               connections, 1 to 10 (default: the MaxSplit setting)\n"
         "  -d DIR             target folder (default: the DownloadDir setting)\n"
         "  -o NAME            target file name (default: the server's file name)\n"
         "  --proxy NAME       proxy list entry used by every connection\n"
         "  --timeout S        connection time-out in seconds\n"
         "  --delay S          pause before a retry, in seconds\n"
         "  --buffer BYTES     receive buffer size\n"
         "  --referer TEXT     Referer of HTTP requests\n"
         "  --user-agent TEXT  User-Agent of HTTP requests\n"
         "  -v                 every log line, with level, connection and time\n"
         "  -q                 no output but errors\n"
         "  --fix-zip          test the zip archive of the finished job named by its address or\n"
         "                     its local file; the ranges of damaged entries are fetched again\n"
         "  --help             this text\n\n"
         "Exit status:\n"
         "  0    the file is complete in its place\n"
         "  1    the job ended without its file for another reason\n"
         "  2    bad option or address, or a job whose address or headers hold a line break\n"
         "  3    the partial or finished file could not be made, written or named\n"
         "  4    the server could not be reached, sent nothing in time, or its certificate\n"
         "       was refused\n"
         "  5    the server has no such file, redirected to an unusable address, or its\n"
         "       redirects did not end\n"
         "  6    the server ignores ranges or does not state the file's length\n"
         "  7    the server's file changed since the job started (its size or version)\n"
         "  8    the job file cannot be read or written (nothing in it is replaced)\n"
         "  9    another program uses the data folder (one at a time; see HALVOREEN_HOME)\n"
         "  10   --fix-zip: the file could not be tested as a zip archive (missing, not a zip,\n"
         "       damaged directory); nothing was changed\n"
         "  11   --fix-zip: no finished job for URL|FILE, or its file could not be given its\n"
         "       partial name again; nothing was changed\n"
         "  12   the server's replies were malformed or not the part of the file asked for\n"
         "  130  stopped by Ctrl-C; the job resumes where it stopped\n";
}

std::optional<GetOptions> ParseGetOptions(const std::vector<std::string>& args,
                                          std::string& error) {
  GetOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    auto number = [&](int lo, int hi) -> std::optional<int> {
      auto v = value();
      if (!v) return std::nullopt;
      auto n = Number(*v, lo, hi);
      if (!n) error = "bad value for " + a + ": " + *v;
      return n;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "-v") {
      o.verbose = true;
    } else if (a == "-q") {
      o.quiet = true;
    } else if (a == "--fix-zip") {
      o.fixZip = true;
    } else if (a == "-n") {
      if (!(o.connections = number(1, 10))) return std::nullopt;
    } else if (a == "--timeout") {
      if (!(o.timeout = number(1, 86400))) return std::nullopt;
    } else if (a == "--delay") {
      if (!(o.delay = number(0, 86400))) return std::nullopt;
    } else if (a == "--buffer") {
      if (!(o.buffer = number(1024, 32768))) return std::nullopt;
    } else if (a == "-d" || a == "-o" || a == "--proxy" || a == "--referer" ||
               a == "--user-agent") {
      auto v = value();
      if (!v) return std::nullopt;
      if (a == "-d")
        o.dir = *v;
      else if (a == "-o")
        o.name = *v;
      else if (a == "--proxy")
        o.proxy = *v;
      else if (a == "--referer")
        o.referer = *v;
      else
        o.userAgent = *v;
      // Sent as header values, which end at a line break.
      if ((a == "--referer" || a == "--user-agent") && HoldsLineBreak(*v)) {
        error = a + " holds a line break or NUL character";
        return std::nullopt;
      }
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      error = "unknown option " + a;
      return std::nullopt;
    } else if (o.url.empty()) {
      o.url = a;
    } else {
      error = "only one URL may be given";
      return std::nullopt;
    }
  }
  if (o.help) return o;
  if (o.url.empty()) {
    error = o.fixZip ? "--fix-zip needs the address or the file of a finished job" : "no URL given";
    return std::nullopt;
  }
  if (o.name && (o.name->find('/') != std::string::npos || *o.name == "." || *o.name == "..")) {
    error = "-o takes a file name, not a path";
    return std::nullopt;
  }
  return o;
}

}  // namespace halvoreen
