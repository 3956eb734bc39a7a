#include "control/newjob.h"

#include "store/inidocument.h"
#include "store/jobstore.h"
#include "views/jobrows.h"

namespace halvoreen {

int WriteNewJob(JobStore& store, JobRows& rows, const std::string& jobKey, const NewJob& job) {
  std::string saveTo = job.saveTo;
  if (saveTo.empty() || saveTo.back() != '/') saveTo += '/';
  const std::string url(TrimBlanks(job.url));
  // Row, view slot (LogoNum), row handle (JobNameAddr) and the "Jobs" entry come first.
  const int row = rows.AddRow(store, jobKey, url);
  store.AddJob(jobKey);
  auto w = [&](const std::string& key, const std::string& value) { store.WriteJobValue(jobKey, key, value); };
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
  for (int k = 0; k < 10; ++k) {
    w("ProxyHttp" + std::to_string(k), job.proxyHttp[k]);
    w("ProxyFtp" + std::to_string(k), job.proxyFtp[k]);
    const std::string mirror(TrimBlanks(job.mirrors[k]));
    w("URL" + std::to_string(k), k > 0 && !mirror.empty() ? mirror : url);
  }
  w("Phase", "0");
  AddressParts last = job.parts;
  for (int k = 0; k < 10; ++k) {
    const std::string mirror(TrimBlanks(job.mirrors[k]));
    if (k == 0 || mirror.empty()) {
      for (const JobEntry& e : AddressPartEntries(k, job.parts)) w(e.key, e.value);
      continue;
    }
    // A mirror without a port of its own takes the port of the previous parse.
    AddressParseContext context;
    context.port = last.port;
    ParsedAddress parsed = ParseJobAddress(mirror, context);
    last = parsed.parts;
    for (const JobEntry& e : AddressPartEntries(k, parsed.parts)) w(e.key, e.value);
  }
  return row;
}

}  // namespace halvoreen
