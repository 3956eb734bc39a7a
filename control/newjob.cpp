/*
 * Turns a new-job form or one batch address into a job: a row, an entry in the store's job list
 * and the record's keys. NewJobLineBreak names the first field that holds a line break, so the job
 * can be refused before anything is written. WriteNewJob adds the row and the job, settles the
 * file name and writes the record through WriteJobRecord. WriteBatchJob does the same for a batch
 * address whose parts are already parsed, with no file name of its own.
 */
#include "control/newjob.h"

#include <algorithm>

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/linebreak.h"
#include "views/jobrows.h"
#include "workers/targetname.h"

namespace halvoreen {

namespace {

// The save folder with a trailing slash; an empty one becomes "/".
std::string FolderOf(const NewJob& job) {
  std::string saveTo = job.saveTo;
  if (saveTo.empty() || saveTo.back() != '/') saveTo += '/';
  return saveTo;
}

}  // namespace

// Checked in order: main address, mirrors, address parts, referer, user agent; the first hit's
// name is returned, empty when none holds a line break.
std::string_view NewJobLineBreak(const NewJob& job) {
  // Addresses as they are written: trimmed of blanks.
  if (AddressHoldsLineBreak(TrimBlanks(job.url))) return "address";
  for (const std::string& mirror : job.mirrors)
    if (AddressHoldsLineBreak(TrimBlanks(mirror))) return "address";
  // The parts are judged under the scheme of the main address.
  const std::string_view part = PartHoldingLineBreak(job.parts, ParseJobAddress(job.url).scheme);
  if (!part.empty()) return part;
  if (HoldsLineBreak(job.referer)) return "referer";
  if (HoldsLineBreak(job.userAgent)) return "user agent";
  return {};
}

// Returns the index of the new row.
int WriteNewJob(JobStore& store, JobRows& rows, const std::string& jobKey, const NewJob& job) {
  // Row, view slot (LogoNum), row handle (JobNameAddr) and the "Jobs" entry come first.
  const int row = rows.AddRow(store, jobKey, std::string(TrimBlanks(job.url)));
  store.AddJob(jobKey);
  NewJob named = job;
  // Only a copy carries the chosen name; the caller's job is left as typed.
  named.rename = NewJobFileName(store, jobKey, job);
  WriteJobRecord(store, jobKey, named);
  return row;
}

std::string NewJobFileName(const JobStore& store, const std::string& jobKey, const NewJob& job) {
  const std::string rename(TrimBlanks(job.rename));
  // An empty name stays empty, and the record then gets an empty LocalFile.
  if (rename.empty()) return rename;
  // Without a free name the typed name is kept.
  return FreeFileName(store, FolderOf(job), rename, jobKey).value_or(rename);
}

void WriteJobRecord(JobStore& store, const std::string& jobKey, const NewJob& job) {
  const std::string saveTo = FolderOf(job);
  const std::string url(TrimBlanks(job.url));
  JobRecord rec(store, jobKey);
  auto w = [&](std::string_view key, const std::string& value) { rec.SetText(key, value); };
  w(jobkey::kUrl, url);
  const std::string rename(TrimBlanks(job.rename));
  w(jobkey::kLocalFile, rename.empty() ? "" : saveTo + rename);
  w(jobkey::kLocalFileName, rename);
  w(jobkey::kLocalPath, saveTo);
  w(jobkey::kNote, job.note);
  w(jobkey::kSplit, std::to_string(job.split));
  w(jobkey::kPriority, std::to_string(job.priority));
  // Written as "0" first and overwritten with "1" further down when atonce is set.
  w(jobkey::kAtOnce, "0");
  w(jobkey::kTimeout, std::to_string(job.timeout));
  w(jobkey::kDelay, std::to_string(job.delay));
  w(jobkey::kBuffer, std::to_string(job.buffer));
  // Only a job that has or had a limit holds the key.
  if (job.maxSpeed > 0 || !rec.Text(jobkey::kMaxSpeed).empty())
    w(jobkey::kMaxSpeed, std::to_string(std::max(job.maxSpeed, 0)));
  w(jobkey::kReferer, job.referer);
  w(jobkey::kUserAgent, job.userAgent);
  w(jobkey::kScheduleDownload, job.scheduleDownload ? "1" : "0");
  w(jobkey::kScheduleDownloadTime, job.scheduleDownloadTime);
  w(jobkey::kScheduleHangUp, job.scheduleHangUp ? "1" : "0");
  w(jobkey::kScheduleHangUpTime, job.scheduleHangUpTime);
  if (job.atonce) w(jobkey::kAtOnce, "1");
  std::array<std::string, 10> mirrors;
  for (int k = 0; k < 10; ++k) mirrors[k] = std::string(TrimBlanks(job.mirrors[k]));
  for (int k = 0; k < 10; ++k) {
    w(ConnKey(jobkey::kProxyHttp, k), job.proxyHttp[k]);
    w(ConnKey(jobkey::kProxyFtp, k), job.proxyFtp[k]);
    w(ConnKey(jobkey::kUrl, k), k > 0 && !mirrors[k].empty() ? mirrors[k] : url);
  }
  w(jobkey::kPhase, "0");
  // Connection 0 and the connections without a mirror take the main address's parts as the
  // dialog shows them (values typed in "Advanced" mode included)...
  for (int k = 0; k < 10; ++k) {
    // Mirrored connections are skipped here; their parts come from the mirror parse below.
    if (k > 0 && !mirrors[k].empty()) continue;
    for (const JobEntry& e : AddressPartEntries(k, job.parts)) w(e.key, e.value);
  }
  // ...then each mirror is parsed with its own credentials; one without a port of its own takes
  // the port of the parse before it.
  std::string port = job.parts.port;
  // Example: main port 8080, mirror 1 given ":21", mirror 2 with no port; mirror 1 keeps 21 and
  // mirror 2 then takes 21, not 8080.
  for (int k = 1; k < 10; ++k) {
    if (mirrors[k].empty()) continue;
    AddressParseContext context;
    context.port = port;
    context.linkAccount = job.linkAccount;
    const ParsedAddress parsed = ParseJobAddress(mirrors[k], context);
    port = parsed.parts.port;
    for (const JobEntry& e : AddressPartEntries(k, parsed.parts)) w(e.key, e.value);
  }
}

// Unlike WriteNewJob: AtOnce is always "1", LocalFile and LocalFileName are empty, no MaxSpeed or
// schedule keys are written, and every connection takes the same address and parts.
int WriteBatchJob(JobStore& store, JobRows& rows, const std::string& jobKey,
                  const BatchJobSettings& settings, const std::string& url, const std::string& note,
                  const AddressParts& parts) {
  const int row = rows.AddRow(store, jobKey, url);
  store.AddJob(jobKey);
  std::string folder = settings.localPath;
  // Same trailing-slash rule as FolderOf.
  if (folder.empty() || folder.back() != '/') folder += '/';
  JobRecord rec(store, jobKey);
  auto w = [&](std::string_view key, const std::string& value) { rec.SetText(key, value); };
  w(jobkey::kUrl, url);
  w(jobkey::kLocalFile, "");
  w(jobkey::kLocalFileName, "");
  w(jobkey::kLocalPath, folder);
  w(jobkey::kNote, note);
  w(jobkey::kSplit, std::to_string(settings.split));
  w(jobkey::kPriority, std::to_string(settings.priority));
  w(jobkey::kAtOnce, "1");
  w(jobkey::kTimeout, std::to_string(settings.timeout));
  w(jobkey::kDelay, std::to_string(settings.delay));
  w(jobkey::kBuffer, std::to_string(settings.buffer));
  w(jobkey::kReferer, settings.referer);
  w(jobkey::kUserAgent, settings.userAgent);
  for (int k = 0; k < 10; ++k) {
    w(ConnKey(jobkey::kProxyHttp, k), settings.proxyHttp[k]);
    w(ConnKey(jobkey::kProxyFtp, k), settings.proxyFtp[k]);
    for (const JobEntry& e : ConnectionAddressEntries(k, url, parts)) w(e.key, e.value);
  }
  w(jobkey::kPhase, "0");
  return row;
}

}  // namespace halvoreen
