/*
 * Turns one typed address into the job halvoreen-get runs, by finding the stored job whose URL
 * equals the tidied address or else making a new one from the options and the settings. For either
 * kind of job, WriteGivenExtras then stores the headers, cookies and checksum given on this
 * command line. For an existing job, PrepareJob first warns about the options that differ from the
 * job's record (OptionsNotTaken), then lets SettleFinishedJob decide whether a finished file is
 * still in place. Any refusal comes back through Ends as an exit status and a message in the
 * GetJob, which the caller prints.
 */
#include "app/get/getjob.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "app/get/exitstatus.h"
#include "app/get/getoptions.h"
#include "app/get/terminaltext.h"
#include "control/engine.h"
#include "control/newjob.h"
#include "store/cipher.h"
#include "store/inidocument.h"
#include "store/jobaddress.h"
#include "store/jobrecord.h"
#include "store/translation.h"
#include "workers/completion.h"
#include "workers/jobextras.h"

namespace halvoreen {
namespace {

namespace fs = std::filesystem;

// Puts "\n" between the lines but not after the last one: {"a", "b"} gives "a\nb", and an empty
// vector gives "".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Keeps the cookie-file lines first, then appends, for each -b text in the order given, the lines
// CookieLinesForHost builds from it for url.
std::vector<std::string> CookieLines(const CookieInput& cookies, const std::string& url) {
  std::vector<std::string> lines = cookies.fileLines;
  for (const std::string& pairs : cookies.pairs) {
    const auto more = CookieLinesForHost(url, pairs);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

// The direct-connection name is accepted without reading the settings file; any other name must
// match a key of its ProxyList section, ignoring case.
bool ProxyKnown(const std::string& settingsFile, const std::string& name) {
  if (name == kDirectConnection) return true;
  for (const auto& entry : ReadSettingSection(settingsFile, "ProxyList"))
    if (EqualsNoCase(entry.key, name)) return true;
  return false;
}

// The folder and name that -o and -d give: -o's path taken relative to -d, else to ".".
std::pair<std::string, std::string> TargetOf(const GetOptions& options,
                                             const std::string& defaultDir) {
  // Without -o the name is empty, so the new job keeps the server's file name; the folder is -d,
  // or defaultDir, made absolute.
  if (!options.output) return {fs::absolute(options.dir ? *options.dir : defaultDir).string(), ""};
  const fs::path out(*options.output);
  // For example, -d /tmp/x -o ../y/f.zip gives /tmp/x/../y/f.zip, which splits into the folder
  // /tmp/y and the name f.zip.
  const fs::path full = fs::absolute(options.dir ? fs::path(*options.dir) / out : out);
  return {full.parent_path().lexically_normal().string(), full.filename().string()};
}

// The options that describe a job, given with the address of a job that exists already and
// differing from what it was made with.
std::vector<std::string> OptionsNotTaken(const JobStore& store, const std::string& jobKey,
                                         const GetOptions& o, const Settings& settings) {
  std::vector<std::string> ignored;
  // A key the record lacks reads as "", so a job made without it differs from any nonempty value
  // given now.
  auto differs = [&](std::string_view key, const std::string& value) {
    return store.ReadJobValue(jobKey, key, "") != value;
  };
  if (o.connections && differs(jobkey::kSplit, std::to_string(*o.connections)))
    ignored.push_back("-n");
  if (o.dir || o.output) {
    // The folder is computed exactly as for a new job, so that -d is compared in the same
    // absolute, normalized form.
    const auto [folder, name] = TargetOf(o, settings.DownloadDir);
    std::string stored = store.ReadJobValue(jobKey, jobkey::kLocalPath, "");
    // A trailing slash of the stored path is dropped before comparing, but a path that is "/"
    // alone is left as it is.
    if (stored.size() > 1 && stored.back() == '/') stored.pop_back();
    if (o.dir && fs::path(stored).lexically_normal() != fs::path(folder).lexically_normal())
      ignored.push_back("-d");
    // -o counts only when it yields a file name and that name differs from the job's stored local
    // file name.
    if (o.output &&
        (!name.empty() && store.ReadJobValue(jobKey, jobkey::kLocalFileName, "") != name))
      ignored.push_back("-o");
  }
  // Only the HTTP proxy of connection 0 is compared, although a new job gives all ten connections
  // the same proxy.
  if (o.proxy && differs(ConnKey(jobkey::kProxyHttp, 0), *o.proxy)) ignored.push_back("--proxy");
  if (o.timeout && differs(jobkey::kTimeout, std::to_string(*o.timeout)))
    ignored.push_back("--timeout");
  if (o.delay && differs(jobkey::kDelay, std::to_string(*o.delay))) ignored.push_back("--delay");
  if (o.buffer && differs(jobkey::kBuffer, std::to_string(*o.buffer)))
    ignored.push_back("--buffer");
  if (o.referer && differs(jobkey::kReferer, *o.referer)) ignored.push_back("--referer");
  if (o.userAgent && differs(jobkey::kUserAgent, *o.userAgent)) ignored.push_back("--user-agent");
  return ignored;
}

// The values given on the command line that a job keeps in its record, for a new job and for an
// existing one alike: headers and cookies given again replace the job's (a session's cookies go
// stale), and a checksum given now is what the file is verified against when it completes.
void WriteGivenExtras(JobStore& store, const std::string& jobKey, const GetOptions& options,
                      const CookieInput& cookies, const std::string& url) {
  if (!options.headers.empty())
    store.WriteJobValue(jobKey, jobkey::kHeaders, Joined(options.headers));
  if (cookies.given())
    store.WriteJobValue(jobKey, jobkey::kCookies, Joined(CookieLines(cookies, url)));
  if (options.checksum)
    store.WriteJobValue(jobKey, jobkey::kChecksum, ChecksumText(*options.checksum));
}

// Marks the address as finished before any download, so the caller prints the message and uses
// status; usage marks a usage error.
GetJob Ends(GetJob job, int status, std::string message, bool usage = false) {
  job.exitStatus = status;
  job.message = std::move(message);
  job.usage = usage;
  return job;
}

}  // namespace

// A value that holds "=" is kept as a "name=value; ..." text; any other value is read whole as a
// cookie file, and the lines of all files are appended in the order the values were given.
std::optional<CookieInput> ReadCookieInput(const std::vector<std::string>& values,
                                           std::string& error) {
  CookieInput input;
  for (const std::string& value : values) {
    if (value.find('=') != std::string::npos) {
      input.pairs.push_back(value);
      continue;
    }
    std::ifstream file(value, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // The first file that cannot be opened or read ends the whole reading, with errno's text as
    // the reason.
    if (!file.is_open() || file.bad()) {
      error = "cannot read the cookie file " + value + ": " + std::strerror(errno);
      return std::nullopt;
    }
    const auto lines = CookieFileLines(text.str());
    input.fileLines.insert(input.fileLines.end(), lines.begin(), lines.end());
  }
  return input;
}

GetJob PrepareJob(Engine& engine, const GetOptions& options, const CookieInput& cookies,
                  const std::string& typed, bool terminal, std::FILE* err) {
  GetJob job;
  job.address = typed;
  const Settings settings = engine.settings();
  JobStore& store = engine.store();
  const std::string url = TidyTypedAddress(typed, true);
  // Refused before any job is looked for: such an address must not reach a stored one either.
  if (AddressHoldsLineBreak(url))
    return Ends(job, kExitUsage, T(AddressProblemText(AddressProblem::kLineBreak)) + ": " + typed,
                true);
  // Jobs are matched on the tidied address, so only the tidied form is ever compared with the URLs
  // stored in job records.
  job.jobKey = store.FindJobWithValue(jobkey::kUrl, url);
  job.link = IsEncipheredLink(url);
  if (job.jobKey.empty()) {
    ParsedAddress parsed = ParseJobAddress(url);
    if (!parsed.ok())
      return Ends(job, kExitUsage, T(AddressProblemText(parsed.problem)) + ": " + typed, true);
    if (options.proxy && !ProxyKnown(engine.files().settingsFile, *options.proxy))
      return Ends(job, kExitUsage, "no proxy named \"" + *options.proxy + "\" in the proxy list",
                  true);
    NewJob made;
    made.url = url;
    std::tie(made.saveTo, made.rename) = TargetOf(options, settings.DownloadDir);
    // An enciphered link always gets one connection and a delay of at least 61 seconds; -n and
    // --delay apply only to other addresses.
    made.split = parsed.isLink ? 1 : options.connections.value_or(settings.MaxSplit);
    made.priority = settings.Priority;
    made.atonce = false;
    made.timeout = options.timeout.value_or(settings.Timeout);
    made.delay = options.delay.value_or(settings.Delay);
    if (parsed.isLink && made.delay < 61) made.delay = 61;
    made.buffer = options.buffer.value_or(settings.Buffer);
    made.referer = options.referer.value_or(settings.HttpReferer);
    made.userAgent = options.userAgent.value_or(settings.HttpUserAgent);
    made.scheduleDownload = false;
    made.scheduleHangUp = false;
    // All ten connection slots get the same proxy: --proxy when given, else the settings' HTTP or
    // FTP default.
    for (int k = 0; k < 10; ++k) {
      made.proxyHttp[k] = options.proxy.value_or(settings.HttpProxyDefault);
      made.proxyFtp[k] = options.proxy.value_or(settings.FtpProxyDefault);
    }
    made.parts = parsed.parts;
    std::error_code ec;
    // The error_code form of create_directories does not throw, so a folder that cannot be made
    // leaves the job still to be written.
    fs::create_directories(made.saveTo, ec);
    job.jobKey = MakeJobKeyNow();
    job.made = true;
    // Two addresses of one list made in the same instant get keys of their own.
    while (store.HasJob(job.jobKey)) job.jobKey = BatchJobKey(job.jobKey, 1);
    WriteNewJob(store, engine.rows(), job.jobKey, made);
    WriteGivenExtras(store, job.jobKey, options, cookies, url);
    // A name that is taken gives way to a free one (a name the server gives is said by the log).
    const std::string given(TrimBlanks(made.rename));
    if (!options.quiet && store.ReadJobValue(job.jobKey, jobkey::kLocalFileName, "") != given)
      std::fprintf(
          err, "%s %s %s\n",
          TerminalText(store.ReadJobValue(job.jobKey, jobkey::kLocalPath, "") + given).c_str(),
          T("is taken; the file is saved as").c_str(),
          TerminalText(store.ReadJobValue(job.jobKey, jobkey::kLocalFile, "")).c_str());
    return job;
  }

  // From here on the job existed before this run: its stored values stay, and the options that
  // differ are only named in a warning.
  const std::vector<std::string> ignored = OptionsNotTaken(store, job.jobKey, options, settings);
  if (!ignored.empty() && !options.quiet) {
    std::string names;
    for (const std::string& name : ignored) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(
        err, "halvoreen-get: warning: %s: %s\n", TerminalText(typed).c_str(),
        ("the job exists already and keeps the values it was made with; not taken: " + names)
            .c_str());
  }
  WriteGivenExtras(store, job.jobKey, options, cookies, url);
  // A file still in place ends the address with kExitDone and its path; a missing or replaced file
  // leads to a note and then falls through to loading the job, like an unfinished one.
  const FinishedCheck settled = SettleFinishedJob(engine, job.jobKey);
  switch (settled) {
    case FinishedCheck::kInPlace:
      job.finishedFile = store.ReadJobValue(job.jobKey, jobkey::kLocalFile, "");
      return Ends(job, kExitDone, {});
    case FinishedCheck::kFetchAgain:
    case FinishedCheck::kReplaced:
      // Said by the job's log line, which a terminal's progress view does not show.
      if (terminal && !options.verbose && !options.quiet)
        std::fprintf(err, "%s: %s\n",
                     T(settled == FinishedCheck::kFetchAgain
                           ? "The finished file is gone, the download starts again"
                           : "The file in the finished file's place is not the one this job "
                             "made, the download starts again")
                         .c_str(),
                     TerminalText(store.ReadJobValue(job.jobKey, jobkey::kLocalFile, "")).c_str());
      break;
    case FinishedCheck::kUnfinished:
      break;
  }
  // Only jobs that existed already are loaded here; a job made by this run was written through
  // WriteNewJob with the rows already.
  engine.rows().LoadJob(store, job.jobKey);
  return job;
}

}  // namespace halvoreen
