/*
 * Parses the command line of halvoreen-get into GetOptions. ParseGetOptions copies the arguments
 * into a writable argv and drives getopt_long over kShortOptions and kLongOptions, checking each
 * value when it is read: numbers against fixed ranges, header values for line breaks, and rates,
 * durations and checksums with their own parsers. Rules that join several options are checked only
 * after the loop. The first problem found ends parsing with a message in error. ParseRate,
 * ParseDuration and HeaderLineProblem are also used on their own.
 */
#include "app/get/getoptions.h"

#include <getopt.h>
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "store/linebreak.h"
#include "store/numbers.h"

namespace halvoreen {
namespace {

// Values of the long options that have no short form (above every character).
enum LongOnly : int {
  // The codes start at 256 so that none can equal a short option's character; OptionName takes any
  // code below 256 to be a short one.
  kProxy = 256,
  kTimeout,
  kDelay,
  kBuffer,
  kReferer,
  kUserAgent,
  kFixZip,
  kLimitRate,
  kRetryFor,
  kChecksum,
  kVerify,
};

// The leading "-" makes getopt_long return each operand in place as code 1, and the ":" after it
// makes a missing value return ':' rather than '?'. A letter followed by ":" takes a value; O, v,
// q, h and V do not.
constexpr char kShortOptions[] = "-:n:d:o:Oi:j:H:b:A:e:vqhV";

// The all-null last entry ends the table as getopt_long requires; OptionName's search passes over
// it because its name is null.
const option kLongOptions[] = {
    {"connections", required_argument, nullptr, 'n'},
    {"dir", required_argument, nullptr, 'd'},
    {"output", required_argument, nullptr, 'o'},
    {"remote-name", no_argument, nullptr, 'O'},
    {"input-file", required_argument, nullptr, 'i'},
    {"jobs", required_argument, nullptr, 'j'},
    {"header", required_argument, nullptr, 'H'},
    {"cookie", required_argument, nullptr, 'b'},
    {"user-agent", required_argument, nullptr, 'A'},
    {"referer", required_argument, nullptr, 'e'},
    {"verbose", no_argument, nullptr, 'v'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"proxy", required_argument, nullptr, kProxy},
    {"timeout", required_argument, nullptr, kTimeout},
    {"delay", required_argument, nullptr, kDelay},
    {"buffer", required_argument, nullptr, kBuffer},
    {"fix-zip", no_argument, nullptr, kFixZip},
    {"limit-rate", required_argument, nullptr, kLimitRate},
    {"retry-for", required_argument, nullptr, kRetryFor},
    {"checksum", required_argument, nullptr, kChecksum},
    {"verify", no_argument, nullptr, kVerify},
    {nullptr, 0, nullptr, 0},
};

// The name an option was given by, for messages: "-n" or "--connections".
std::string OptionName(int code, int longIndex) {
  // getopt_long sets longIndex when an option was given in its long form, so an option is named as
  // it was typed: "-n" or "--connections".
  if (longIndex >= 0) return std::string("--") + kLongOptions[longIndex].name;
  if (code < 256) return std::string("-") + static_cast<char>(code);
  for (const option& o : kLongOptions)
    if (o.name && o.val == code) return std::string("--") + o.name;
  return "?";
}

// Both bounds are inclusive: Number("10", 1, 10) gives 10, while "11" or text ParseInteger refuses
// gives nullopt.
std::optional<int> Number(const std::string& text, int lo, int hi) {
  auto v = ParseInteger(text);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return static_cast<int>(*v);
}

// The token characters of HTTP header names: letters, digits and the listed punctuation, so a
// space or a second colon in a name is refused.
bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Uses strcasecmp, so "range" and "RANGE" both match "Range".
bool EqualsNoCaseAscii(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

std::string GetUsage() {
  return "Usage: halvoreen-get [options] URL\n"
         "       halvoreen-get [options] -i FILE\n"
         "       halvoreen-get --fix-zip URL|FILE\n"
         "       halvoreen-get --verify [--checksum=ALGO=HEX] URL|FILE\n"
         "Downloads http://, https://, ftp:// or qvd:// addresses over up to ten connections.\n"
         "A job that already exists for URL is resumed. Standard output holds only the path of\n"
         "each finished file; messages and the progress line go to standard error.\n\n"
         "  -n, --connections N  connections, 1 to 10 (default: the MaxSplit setting)\n"
         "  -d, --dir DIR        target folder, made when missing (default: the DownloadDir\n"
         "                       setting)\n"
         "  -o, --output PATH    target file name or path, relative to -d when given, else to\n"
         "                       the current folder; a missing folder is made\n"
         "                       (default: the server's file name)\n"
         "  -O, --remote-name    the server's file name (the default)\n"
         "  -i, --input-file FILE  addresses one a line (- for standard input); text after #\n"
         "                       is a comment\n"
         "  -j, --jobs N         with -i: jobs at once, 1 to 20 (default 5)\n"
         "  -H, --header LINE    'Name: value' sent on every request (repeatable)\n"
         "  -b, --cookie DATA    'name=value; ...' for the address's host, or a cookie file in\n"
         "                       the Netscape format (repeatable)\n"
         "  --limit-rate RATE    bytes per second for the whole job; K, M, G: 1024, 1024^2,\n"
         "                       1024^3\n"
         "  --checksum=ALGO=HEX  what the file must hash to (md5, sha-1, sha-256, sha-512; a\n"
         "                       sha256sum line or the hex value alone also do); a file that\n"
         "                       does not keeps its partial name. Without it, a sha-256 or\n"
         "                       sha-512 the server names (Repr-Digest, Digest) is verified\n"
         "  --proxy NAME         proxy list entry used by every connection; \"Direct Connection\"\n"
         "                       for none. Without it, a job whose record names no proxy uses\n"
         "                       http_proxy, https_proxy, ftp_proxy, all_proxy and no_proxy\n"
         "  --timeout S          connection time-out in seconds\n"
         "  --delay S            pause before a retry, in seconds\n"
         "  --retry-for TIME     how long failures that may pass (no connection, time-outs,\n"
         "                       5xx) are retried while nothing arrives: seconds, or with s,\n"
         "                       m or h (90, 90s, 10m, 1h); 0 ends them after ten attempts\n"
         "                       (default: the RetryFor setting, 10 minutes)\n"
         "  --buffer BYTES       receive buffer size\n"
         "  -e, --referer TEXT   Referer of HTTP requests\n"
         "  -A, --user-agent TEXT  User-Agent of HTTP requests\n"
         "  -v, --verbose        every log line, with level, connection and time\n"
         "  -q, --quiet          no output but errors\n"
         "  --fix-zip            test the zip archive of the finished job named by its address\n"
         "                       or its local file; the ranges of damaged entries are fetched\n"
         "                       again\n"
         "  --verify             hash the file of the finished job named by its address or its\n"
         "                       local file again and compare it with the job's checksum (or\n"
         "                       --checksum's)\n"
         "  -V, --version        the program's name and version\n"
         "  -h, --help           this text\n\n"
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
         "  13   the complete file does not match its checksum (it keeps its partial name\n"
         "       NAME.qvd; --verify: the finished file is left as it is)\n"
         "  14   --verify: no finished job for URL|FILE, or no checksum to compare with\n"
         "  129  stopped by SIGHUP; the job resumes where it stopped\n"
         "  130  stopped by Ctrl-C; the job resumes where it stopped\n"
         "  143  stopped by SIGTERM; the job resumes where it stopped\n"
         "With -i the exit status is the highest of the jobs'.\n";
}

// The first character must be a digit or a point, so signs, leading blanks, "inf" and "nan", which
// strtod would accept, are refused.
std::optional<int64_t> ParseRate(const std::string& text) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
    return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // What strtod leaves over is the suffix; it must be empty or one letter among k, m and g. For
  // example, "1.5K" gives 1.5 * 1024 = 1536.
  std::string suffix(end);
  double factor = 1;
  if (suffix.size() == 1) {
    switch (suffix[0]) {
      case 'k':
      case 'K':
        factor = 1024.0;
        break;
      case 'm':
      case 'M':
        factor = 1024.0 * 1024;
        break;
      case 'g':
      case 'G':
        factor = 1024.0 * 1024 * 1024;
        break;
      default:
        return std::nullopt;
    }
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  // The fraction is dropped, so "0.5" floors to 0 and is refused while "1.9" gives 1; the upper
  // bound keeps the cast within int64_t.
  const double rate = std::floor(number * factor);
  if (!std::isfinite(rate) || rate < 1 || rate > 1e15) return std::nullopt;
  return static_cast<int64_t>(rate);
}

// At most nine leading digits, so the number fits stoll, and even times 3600 it fits int64_t
// before it is compared with the limit.
std::optional<int> ParseDuration(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0)
    ++digits;
  // Without digits first, "" and "m" are refused, and so is "1.5h", because ".5h" is then the
  // unit.
  if (digits == 0 || digits > 9) return std::nullopt;
  const std::string unit = text.substr(digits);
  int64_t scale = 0;
  if (unit.empty() || unit == "s")
    scale = 1;
  else if (unit == "m")
    scale = 60;
  else if (unit == "h")
    scale = 3600;
  else
    return std::nullopt;
  // For example, "10m" gives 600 and "168h" gives 604800, the most allowed; "169h" is refused, so
  // every result fits an int.
  const int64_t seconds = std::stoll(text.substr(0, digits)) * scale;
  if (seconds > kMaxDurationSeconds) return std::nullopt;
  return static_cast<int>(seconds);
}

// The checks run in order, and the first one that fails gives the reason. The name is everything
// before the first colon. The value is checked only for line breaks and NUL, so "X-A:" with an
// empty value passes.
std::string HeaderLineProblem(const std::string& line) {
  if (HoldsLineBreak(line)) return "holds a line break or NUL character";
  const size_t colon = line.find(':');
  // A line with no colon, such as "X-A", is refused, and so is one that starts with a colon, which
  // would give an empty name.
  if (colon == std::string::npos || colon == 0) return "is not \"Name: value\"";
  const std::string name = line.substr(0, colon);
  for (char c : name)
    if (!IsTokenChar(c)) return "has a header name with other characters than letters and digits";
  // The engine asks for the ranges itself.
  if (EqualsNoCaseAscii(name, "Range") || EqualsNoCaseAscii(name, "If-Range"))
    return "sets " + name + ", which the program sets itself";
  // An empty reason means the line is accepted.
  return {};
}

// getopt_long needs writable char* arguments, so owned holds copies, with the program name in
// front because parsing starts at argv[1]. The pointers are taken only after owned is complete, so
// they stay valid.
std::optional<GetOptions> ParseGetOptions(const std::vector<std::string>& args,
                                          std::string& error) {
  GetOptions o;
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.emplace_back("halvoreen-get");
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(owned.size());

  // getopt's own state: from the first argument again, and its messages are ours to write.
  optind = 0;
  opterr = 0;
  std::vector<std::string> operands;
  for (;;) {
    int longIndex = -1;
    const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, &longIndex);
    // With "-" leading the short options, -1 comes only at "--" or at the end; whatever remains
    // from optind on is an operand, so "-- -x" gives the operand "-x".
    if (code == -1) {
      // After "--" everything is an operand.
      operands.insert(operands.end(), argv.begin() + optind, argv.begin() + argc);
      break;
    }
    if (code == 1) {  // an operand among the options ("-" first in the short options)
      operands.emplace_back(optarg);
      continue;
    }
    if (code == '?') {
      // argv[optind - 1] is the word just read. For a long option, getopt_long leaves optopt
      // nonzero when a known option without a value was given one, and zero when the name is
      // unknown. For example, "--verbose=1" reports that --verbose takes no value, and "--foo=1"
      // reports an unknown option --foo.
      const std::string given = argv[optind - 1];
      const bool isLong = given.rfind("--", 0) == 0;
      if (!isLong)
        error = std::string("unknown option -") + static_cast<char>(optopt);
      else if (optopt != 0)  // a known long option that takes no value, given one
        error = "option " + given.substr(0, given.find('=')) + " takes no value";
      else
        error = "unknown option " + given.substr(0, given.find('='));
      return std::nullopt;
    }
    if (code == ':') {
      // A long option is reported as typed; a short one is rebuilt from optopt, so a final "-n"
      // gives "option -n needs a value".
      const std::string given = argv[optind - 1];
      error = "option " +
              (given.rfind("--", 0) == 0 ? given : std::string("-") + static_cast<char>(optopt)) +
              " needs a value";
      return std::nullopt;
    }
    const std::string name = OptionName(code, longIndex);
    const std::string value = optarg ? optarg : "";
    // On a failure the lambda fills error with the option's name and the value as typed, and the
    // case returns nullopt at once.
    auto number = [&](int lo, int hi) -> std::optional<int> {
      auto n = Number(value, lo, hi);
      if (!n) error = "bad value for " + name + ": " + value;
      return n;
    };
    // Sent as header values, which end at a line break.
    auto oneLine = [&]() {
      if (!HoldsLineBreak(value)) return true;
      error = name + " holds a line break or NUL character";
      return false;
    };
    // An option given again replaces its earlier value, except -H and -b, whose values accumulate
    // in order.
    switch (code) {
      case 'n':
        if (!(o.connections = number(1, 10))) return std::nullopt;
        break;
      case 'j':
        if (auto j = number(1, 20))
          o.jobs = *j;
        else
          return std::nullopt;
        break;
      // --delay alone accepts 0; --timeout and -n start at 1, and --buffer lies between 1024 and
      // 32768.
      case kTimeout:
        if (!(o.timeout = number(1, 86400))) return std::nullopt;
        break;
      case kDelay:
        if (!(o.delay = number(0, 86400))) return std::nullopt;
        break;
      case kBuffer:
        if (!(o.buffer = number(1024, 32768))) return std::nullopt;
        break;
      case kRetryFor:
        if (!(o.retryFor = ParseDuration(value))) {
          error = "bad value for " + name + ": " + value;
          return std::nullopt;
        }
        break;
      case kLimitRate:
        if (!(o.limitRate = ParseRate(value))) {
          error = "bad value for " + name + ": " + value;
          return std::nullopt;
        }
        break;
      case 'd':
        o.dir = value;
        break;
      case 'o':
        o.output = value;
        break;
      // -O is accepted but changes nothing, because the server's name is already used when -o is
      // absent.
      case 'O':
        break;
      case 'i':
        o.inputFile = value;
        break;
      // Any name is taken here; PrepareJob checks it against the proxy list only when it makes a
      // new job.
      case kProxy:
        o.proxy = value;
        break;
      case 'e':
        if (!oneLine()) return std::nullopt;
        o.referer = value;
        break;
      case 'A':
        if (!oneLine()) return std::nullopt;
        o.userAgent = value;
        break;
      case 'H':
        if (const std::string problem = HeaderLineProblem(value); !problem.empty()) {
          error = name + " " + problem + ": " + value;
          return std::nullopt;
        }
        o.headers.push_back(value);
        break;
      case 'b':
        if (!oneLine()) return std::nullopt;
        o.cookies.push_back(value);
        break;
      case 'v':
        o.verbose = true;
        break;
      case 'q':
        o.quiet = true;
        break;
      case 'h':
        o.help = true;
        break;
      case 'V':
        o.version = true;
        break;
      case kFixZip:
        o.fixZip = true;
        break;
      // The reason ParseChecksum gives is passed on after the option's name.
      case kChecksum: {
        const ChecksumParse parsed = ParseChecksum(value);
        if (!parsed.sum) {
          error = "bad value for " + name + ": " + parsed.error;
          return std::nullopt;
        }
        o.checksum = parsed.sum;
        break;
      }
      case kVerify:
        o.verify = true;
        break;
      default:
        error = "unknown option " + name;
        return std::nullopt;
    }
  }
  // -h and -V return before the rules that join options, so they succeed even beside conflicting
  // options or without a URL.
  if (o.help || o.version) return o;
  // Operands are counted only here, so a second URL fails after every option has been read.
  if (operands.size() > 1) {
    error = "only one URL may be given (more with -i FILE)";
    return std::nullopt;
  }
  if (!operands.empty()) o.url = operands[0];
  if (o.fixZip && o.inputFile) {
    error = "--fix-zip and -i cannot be used together";
    return std::nullopt;
  }
  if (o.verify && (o.inputFile || o.fixZip)) {
    error =
        std::string("--verify and ") + (o.fixZip ? "--fix-zip" : "-i") + " cannot be used together";
    return std::nullopt;
  }
  if (o.checksum && o.inputFile) {
    error = "--checksum names one file's sum; with -i it cannot be given";
    return std::nullopt;
  }
  // Checked after the conflicts above, so the message can name --fix-zip or --verify when either
  // needs an address.
  if (o.url.empty() && !o.inputFile) {
    error = o.fixZip   ? "--fix-zip needs the address or the file of a finished job"
            : o.verify ? "--verify needs the address or the file of a finished job"
                       : "no URL given";
    return std::nullopt;
  }
  if (o.inputFile && !o.url.empty()) {
    error = "give the address on the command line or with -i, not both";
    return std::nullopt;
  }
  if (o.output) {
    const std::string& out = *o.output;
    // When there is no "/", find_last_of returns npos and npos + 1 wraps to 0, so the whole value
    // is the last part. "f.zip" passes, while "dir/", "a/." and "a/.." are refused.
    const std::string last = out.substr(out.find_last_of('/') + 1);
    if (last.empty() || last == "." || last == "..") {
      error = "-o names a folder, not a file: " + out + " (a folder is given with -d)";
      return std::nullopt;
    }
    if (o.inputFile) {
      error = "-o names one file; with -i each file takes the server's name";
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace halvoreen
