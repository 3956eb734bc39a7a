#include "control/newjob.h"

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/linebreak.h"
#include "views/jobrows.h"
#include "workers/targetname.h"

namespace halvoreen {

namespace {

std::string FolderOf(const NewJob& job) {
  std::string saveTo = job.saveTo;
  if (saveTo.empty() || saveTo.back() != '/') saveTo += '/';
  return saveTo;
}

}  // namespace

std::string_view NewJobLineBreak(const NewJob& job) {
  // Addresses as they are written: trimmed of blanks.
  if (AddressHoldsLineBreak(TrimBlanks(job.url))) return "address";
  for (const std::string& mirror : job.mirrors)
    if (AddressHoldsLineBreak(TrimBlanks(mirror))) return "address";
  const std::string_view part = PartHoldingLineBreak(job.parts, ParseJobAddress(job.url).scheme);
  if (!part.empty()) return part;
  if (HoldsLineBreak(job.referer)) return "referer";
  if (HoldsLineBreak(job.userAgent)) return "user agent";
  return {};
}

int WriteNewJob(JobStore& store, JobRows& rows, const std::string& jobKey, const NewJob& job) {
  // Row, view slot (LogoNum), row handle (JobNameAddr) and the "Jobs" entry come first.
  const int row = rows.AddRow(store, jobKey, std::string(TrimBlanks(job.url)));
  store.AddJob(jobKey);
  NewJob named = job;
  named.rename = NewJobFileName(store, jobKey, job);
  WriteJobRecord(store, jobKey, named);
  return row;
}

std::string NewJobFileName(const JobStore& store, const std::string& jobKey, const NewJob& job) {
  const std::string rename(TrimBlanks(job.rename));
  if (rename.empty()) return rename;
  return FreeFileName(store, FolderOf(job), rename, jobKey).value_or(rename);
}

void WriteJobRecord(JobStore& store, const std::string& jobKey, const NewJob& job) {
  const std::string saveTo = FolderOf(job);
  const std::string url(TrimBlanks(job.url));
  auto w = [&](const std::string& key, const std::string& value) {
    store.WriteJobValue(jobKey, key, value);
  };
  w("URL", url);
  const std::string rename(TrimBlanks(job.rename));
  w("LocalFile", rename.empty() ? "" : saveTo + rename);
  w("Localfilename", rename);
  w("Localpath", saveTo);
  w("note", job.note);
  w("split", std::to_string(job.split));
  w("Priority", std::to_string(job.priority));
  w("atonce", "0");
  w("Timeout", std::to_string(job.timeout));
  w("Delay", std::to_string(job.delay));
  w("Buffer", std::to_string(job.buffer));
  w("HttpReferer", job.referer);
  w("HttpUserAgent", job.userAgent);
  w("ScheduleDownload", job.scheduleDownload ? "1" : "0");
  w("ScheduleDownloadTime", job.scheduleDownloadTime);
  w("ScheduleHangUp", job.scheduleHangUp ? "1" : "0");
  w("ScheduleHangUpTime", job.scheduleHangUpTime);
  if (job.atonce) w("atonce", "1");
  std::array<std::string, 10> mirrors;
  for (int k = 0; k < 10; ++k) mirrors[k] = std::string(TrimBlanks(job.mirrors[k]));
  for (int k = 0; k < 10; ++k) {
    w(ConnKey("ProxyHttp", k), job.proxyHttp[k]);
    w(ConnKey("ProxyFtp", k), job.proxyFtp[k]);
    w(ConnKey("URL", k), k > 0 && !mirrors[k].empty() ? mirrors[k] : url);
  }
  w("Phase", "0");
  // Connection 0 and the connections without a mirror take the main address's parts as the
  // dialog shows them (values typed in "Advanced" mode included)...
  for (int k = 0; k < 10; ++k) {
    if (k > 0 && !mirrors[k].empty()) continue;
    for (const JobEntry& e : AddressPartEntries(k, job.parts)) w(e.key, e.value);
  }
  // ...then each mirror is parsed with its own credentials; one without a port of its own takes
  // the port of the parse before it.
  std::string port = job.parts.port;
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

int WriteBatchJob(JobStore& store, JobRows& rows, const std::string& jobKey,
                  const BatchJobSettings& settings, const std::string& url, const std::string& note,
                  const AddressParts& parts) {
  const int row = rows.AddRow(store, jobKey, url);
  store.AddJob(jobKey);
  std::string folder = settings.localPath;
  if (folder.empty() || folder.back() != '/') folder += '/';
  auto w = [&](const std::string& key, const std::string& value) {
    store.WriteJobValue(jobKey, key, value);
  };
  w("URL", url);
  w("LocalFile", "");
  w("Localfilename", "");
  w("Localpath", folder);
  w("note", note);
  w("split", std::to_string(settings.split));
  w("Priority", std::to_string(settings.priority));
  w("atonce", "1");
  w("Timeout", std::to_string(settings.timeout));
  w("Delay", std::to_string(settings.delay));
  w("Buffer", std::to_string(settings.buffer));
  w("HttpReferer", settings.referer);
  w("HttpUserAgent", settings.userAgent);
  for (int k = 0; k < 10; ++k) {
    w("ProxyHttp" + std::to_string(k), settings.proxyHttp[k]);
    w("ProxyFtp" + std::to_string(k), settings.proxyFtp[k]);
    for (const JobEntry& e : ConnectionAddressEntries(k, url, parts)) w(e.key, e.value);
  }
  w("Phase", "0");
  return row;
}

}  // namespace halvoreen
