// halvoreen-get's option parser: every option in its short, long, --opt=value and bundled forms,
// "--", and the usage errors that name what was wrong.
#include "app/get/getoptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace halvoreen {
namespace {

struct ParseCase {
  // Only the arguments themselves, with no program name first: {u} alone parses as the address,
  // and {} gives "no URL given".
  std::vector<std::string> args;
  std::function<bool(const GetOptions&)> holds;  // what the parse gives; null for an error
  // The empty default lets success rows leave it out; error rows always give a non-empty piece of
  // text.
  std::string error = {};                        // a part of the error's text
};

// Each row is parsed on its own. A row with a predicate must parse and satisfy it. A row without
// one must fail, and its error must contain the row's text.
TEST(GetOptionsTest, EveryOptionInEveryFormAndEveryError) {
  // One address shared by most rows. The "only one URL" row adds a second one of its own.
  const std::string u = "http://h/a";
  // Rows do not depend on each other or on their order, because each iteration declares fresh
  // options and a fresh error string.
  const ParseCase cases[] = {
      // Each option in its short form, its long form with a separate value and with "=".
      {{"-n", "3", u}, [](auto& o) { return o.connections == 3; }},
      {{"--connections", "3", u}, [](auto& o) { return o.connections == 3; }},
      {{"--connections=3", u}, [](auto& o) { return o.connections == 3; }},
      {{"-n3", u}, [](auto& o) { return o.connections == 3; }},
      {{"-d", "/tmp", u}, [](auto& o) { return o.dir == "/tmp"; }},
      {{"--dir=/tmp", u}, [](auto& o) { return o.dir == "/tmp"; }},
      {{"-o", "sub/a.bin", u}, [](auto& o) { return o.output == "sub/a.bin"; }},
      {{"--output", "a.bin", u}, [](auto& o) { return o.output == "a.bin"; }},
      {{"-O", u}, [](auto& o) { return !o.output; }},
      {{"--remote-name", u}, [](auto& o) { return !o.output; }},
      {{"--proxy", "P", u}, [](auto& o) { return o.proxy == "P"; }},
      {{"--proxy=Direct Connection", u}, [](auto& o) { return o.proxy == "Direct Connection"; }},
      {{"--timeout", "9", u}, [](auto& o) { return o.timeout == 9; }},
      {{"--delay=0", u}, [](auto& o) { return o.delay == 0; }},
      {{"--retry-for", "90", u}, [](auto& o) { return o.retryFor == 90; }},
      {{"--retry-for=90s", u}, [](auto& o) { return o.retryFor == 90; }},
      {{"--retry-for=10m", u}, [](auto& o) { return o.retryFor == 600; }},
      {{"--retry-for=1h", u}, [](auto& o) { return o.retryFor == 3600; }},
      {{"--retry-for=0", u}, [](auto& o) { return o.retryFor == 0; }},
      {{u}, [](auto& o) { return !o.retryFor; }},
      {{"--retry-for=10x", u}, nullptr, "bad value for --retry-for: 10x"},
      {{"--retry-for=m", u}, nullptr, "bad value for --retry-for: m"},
      {{"--retry-for=-1", u}, nullptr, "bad value for --retry-for"},
      {{"--retry-for=1.5m", u}, nullptr, "bad value for --retry-for"},
      {{"--retry-for=8d", u}, nullptr, "bad value for --retry-for"},
      {{"--retry-for=999h", u}, nullptr, "bad value for --retry-for"},
      {{"--buffer", "4096", u}, [](auto& o) { return o.buffer == 4096; }},
      {{"-e", "R", u}, [](auto& o) { return o.referer == "R"; }},
      {{"--referer=R", u}, [](auto& o) { return o.referer == "R"; }},
      {{"-A", "U", u}, [](auto& o) { return o.userAgent == "U"; }},
      {{"--user-agent", "U", u}, [](auto& o) { return o.userAgent == "U"; }},
      {{"-H", "X-A: 1", "--header=X-B: 2", u},
       [](auto& o) {
         // Repeated -H and --header values add up in the order given rather than replacing each
         // other, and each is kept verbatim.
         return o.headers == std::vector<std::string>{"X-A: 1", "X-B: 2"};
       }},
      {{"-b", "a=1; b=2", "--cookie", "jar.txt", u},
       [](auto& o) {
         // A cookie string and a file name are both kept verbatim, in order, in the same list;
         // this row does not ask the parser to tell them apart.
         return o.cookies == std::vector<std::string>{"a=1; b=2", "jar.txt"};
       }},
      {{"--limit-rate=100K", u}, [](auto& o) { return o.limitRate == 100 * 1024; }},
      {{"--limit-rate", "1.5M", u}, [](auto& o) { return o.limitRate == 1572864; }},
      {{"--limit-rate", "2g", u}, [](auto& o) { return o.limitRate == int64_t{2} << 30; }},
      {{"--limit-rate", "1000", u}, [](auto& o) { return o.limitRate == 1000; }},
      {{"-i", "list.txt"}, [](auto& o) { return o.inputFile == "list.txt" && o.url.empty(); }},
      {{"--input-file=-", "-j", "7"}, [](auto& o) { return o.inputFile == "-" && o.jobs == 7; }},
      {{"-i", "l", "--jobs", "1"}, [](auto& o) { return o.jobs == 1; }},
      {{"-i", "l"}, [](auto& o) { return o.jobs == 5; }},
      {{"--verbose", "--quiet", u}, [](auto& o) { return o.verbose && o.quiet; }},
      {{"--fix-zip", "/tmp/a.zip"}, [](auto& o) { return o.fixZip && o.url == "/tmp/a.zip"; }},
      {{"--checksum=SHA1=" + std::string(40, 'A'), u},
       [](auto& o) {
         // The algorithm name and the digits are normalised. "SHA1" plus 40 upper-case digits is
         // rendered by ChecksumText as "sha-1=" with 40 lower-case digits, and 40 is the SHA-1
         // digit count the parser accepts.
         return o.checksum && ChecksumText(*o.checksum) == "sha-1=" + std::string(40, 'a');
       }},
      {{"--checksum", std::string(32, '0') + "  f.iso", u},
       [](auto& o) { return o.checksum && o.checksum->algo == ChecksumAlgo::kMd5; }},
      {{"--verify", "--checksum", "md5=" + std::string(32, 'f'), "/tmp/f"},
       [](auto& o) { return o.verify && o.checksum && o.url == "/tmp/f"; }},
      // Bundled flags, the last one taking the value; options after the address.
      {{"-vqn", "4", u}, [](auto& o) { return o.verbose && o.quiet && o.connections == 4; }},
      {{u, "-q", "-d", "x"}, [&](auto& o) { return o.quiet && o.dir == "x" && o.url == u; }},
      // "--" ends the options: what follows is the address, even when it starts with "-".
      {{"-q", "--", "-odd"}, [](auto& o) { return o.quiet && o.url == "-odd"; }},
      {{"--help"}, [](auto& o) { return o.help; }},
      {{"-h"}, [](auto& o) { return o.help; }},
      {{"--version"}, [](auto& o) { return o.version; }},
      {{"-V"}, [](auto& o) { return o.version; }},
      // Usage errors, each naming the option or value.
      {{}, nullptr, "no URL given"},
      {{"-n", "11", u}, nullptr, "bad value for -n: 11"},
      {{"--connections=0", u}, nullptr, "bad value for --connections: 0"},
      {{"--timeout", "x", u}, nullptr, "bad value for --timeout: x"},
      {{"--buffer", "100", u}, nullptr, "bad value for --buffer: 100"},
      {{"-j", "0", "-i", "l"}, nullptr, "bad value for -j: 0"},
      {{"--limit-rate", "10X", u}, nullptr, "bad value for --limit-rate: 10X"},
      {{"--limit-rate", "0", u}, nullptr, "bad value for --limit-rate: 0"},
      {{"--limit-rate", "-5", u}, nullptr, "bad value for --limit-rate: -5"},
      {{"--bogus", u}, nullptr, "unknown option --bogus"},
      {{"--bogus=1", u}, nullptr, "unknown option --bogus"},
      {{"-x", u}, nullptr, "unknown option -x"},
      {{"-qx", u}, nullptr, "unknown option -x"},
      {{"--quiet=yes", u}, nullptr, "option --quiet takes no value"},
      {{u, "-n"}, nullptr, "option -n needs a value"},
      {{u, "--dir"}, nullptr, "option --dir needs a value"},
      {{u, "http://h/b"}, nullptr, "only one URL may be given"},
      {{"-i", "l", u}, nullptr, "not both"},
      {{"-i", "l", "-o", "x"}, nullptr, "-o names one file"},
      {{"--fix-zip", "-i", "l"}, nullptr, "--fix-zip and -i"},
      {{"--fix-zip"}, nullptr, "--fix-zip needs the address"},
      {{"--checksum=sha-256=abc", u},
       nullptr,
       "bad value for --checksum: a sha-256 checksum has 64 hex digits, not 3"},
      {{"--checksum=crc=12", u}, nullptr, "bad value for --checksum: unknown checksum algorithm"},
      {{"--checksum", "md5=" + std::string(32, 'f'), "-i", "l"},
       nullptr,
       "--checksum names one file's sum"},
      {{"--verify"}, nullptr, "--verify needs the address"},
      {{"--verify", "--fix-zip", u}, nullptr, "--verify and --fix-zip"},
      {{"--verify", "-i", "l"}, nullptr, "--verify and -i"},
      {{"-o", "dir/", u}, nullptr, "-o names a folder"},
      {{"-o", "..", u}, nullptr, "-o names a folder"},
      {{"--referer", "a\r\nX: y", u}, nullptr, "--referer holds a line break"},
      {{"-A", "a\nb", u}, nullptr, "-A holds a line break"},
      {{"-H", "X-A: 1\r\nX-B: 2", u}, nullptr, "-H holds a line break"},
      {{"--header", "X-A: 1\n", u}, nullptr, "--header holds a line break"},
      {{"-H", "no colon", u}, nullptr, "-H is not \"Name: value\""},
      {{"-H", "Bad Name: 1", u}, nullptr, "-H has a header name"},
      {{"-H", "Range: bytes=0-", u}, nullptr, "which the program sets itself"},
      {{"-b", "a=1\nb=2", u}, nullptr, "-b holds a line break"},
  };
  // Every row runs in this one loop, so a failing ASSERT in one row stops the rows after it.
  for (const ParseCase& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += "[" + a + "] ";
    // SCOPED_TRACE attaches the argument list to every failure reported during this iteration.
    SCOPED_TRACE(trace);
    // The parser fills this out-parameter on failure. Declaring it inside the loop stops one row's
    // message from satisfying another row's check.
    std::string error;
    // The result is checked as a boolean: it is empty exactly when the parse fails, and it is
    // dereferenced only after ASSERT_TRUE.
    const auto o = ParseGetOptions(c.args, error);
    if (c.holds) {
      // Streaming the error shows why a row meant to parse was rejected before the predicate runs.
      ASSERT_TRUE(o) << error;
      EXPECT_TRUE(c.holds(*o));
      // This holds across every success row: a parse without --help, --version or an input file
      // must carry an address. For example, {"-i", "list.txt"} passes with an empty url, while
      // {"--verbose", "--quiet", u} must keep u.
      if (!o->help && !o->version && !o->inputFile) {
        EXPECT_FALSE(o->url.empty());
      }
    } else {
      EXPECT_FALSE(o);
      // A substring match, so error rows name only the distinctive part of the message. For
      // example, "not both" matches whatever the parser says when -i and an address are given
      // together.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace halvoreen
