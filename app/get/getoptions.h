#pragma once
// Command-line options of halvoreen-get: every option in a short and a long form, parsed with
// getopt_long (bundled flags, --opt=value and --opt value, "--" ending the options).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/checksum.h"

namespace halvoreen {

struct GetOptions {
  std::string url;  // the one address of the command line; empty with --input-file alone
  std::optional<int> connections;
  std::optional<std::string> dir;
  std::optional<std::string> output;  // a file name or a path, relative to dir or to "."
  std::optional<std::string> proxy;
  std::optional<int> timeout;
  std::optional<int> delay;
  std::optional<int> buffer;
  std::optional<std::string> referer;
  std::optional<std::string> userAgent;
  std::vector<std::string> headers;      // "Name: value", in the order given
  std::vector<std::string> cookies;      // "name=value; ..." texts and cookie file names
  std::optional<int64_t> limitRate;      // bytes per second for the whole job
  std::optional<int> retryFor;           // seconds; overrides the RetryFor setting
  std::optional<std::string> inputFile;  // a file of addresses, "-" for standard input
  int jobs = 5;                          // jobs at once with inputFile
  bool verbose = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  // url is then the address or the local file of a finished job whose zip archive is repaired.
  bool fixZip = false;
  // What the finished file must hash to (kept in the job's record).
  std::optional<Checksum> checksum;
  // url is then the address or the local file of a finished job whose file is hashed again.
  bool verify = false;
};

// Parses the arguments after the program's name; on a bad option or value returns nullopt with
// a reason that names it in error.
std::optional<GetOptions> ParseGetOptions(const std::vector<std::string>& args, std::string& error);
std::string GetUsage();

// curl's rate form: a whole or decimal number of bytes per second with an optional suffix K, M
// or G (either case, 1K = 1024). nullopt for anything else and for zero.
std::optional<int64_t> ParseRate(const std::string& text);

// A length of time as --retry-for takes it: whole seconds, or a number followed by s, m or h
// (90, 90s, 10m, 1h), at most kMaxDurationSeconds. nullopt for anything else.
inline constexpr int64_t kMaxDurationSeconds = 7 * 24 * 3600;
std::optional<int> ParseDuration(const std::string& text);

// A header line as -H takes it: a name of token characters, a colon, a value on one line. The
// reason it is refused, or empty.
std::string HeaderLineProblem(const std::string& line);

}  // namespace halvoreen
