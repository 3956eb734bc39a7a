#include "control/batchedit.h"

#include <filesystem>
#include <system_error>

#include "control/partialmove.h"
#include "store/inidocument.h"
#include "store/jobstore.h"
#include "store/linebreak.h"

namespace halvoreen {
namespace {

// Moves the job's partial file for a new folder; false when the job must stay where it is.
bool FollowFolder(JobStore& store, const std::string& jobKey, const std::string& folder) {
  const std::string localFile = store.ReadJobValue(jobKey, "LocalFile", "");
  const std::string fileName = store.ReadJobValue(jobKey, "Localfilename", "");
  const std::string target = folder + fileName;
  if (localFile == target) return false;
  // A job never started has no partial file to carry; neither has one without a file name,
  // whose ".qvd" would not be the job's.
  std::error_code ec;
  const bool hasPartial = !localFile.empty() && !TrimBlanks(fileName).empty() &&
                          std::filesystem::is_regular_file(localFile + ".qvd", ec);
  if (hasPartial && !MoveJobPartialFile(store, jobKey, localFile, target)) return false;
  store.WriteJobValue(jobKey, "Localpath", folder);
  if (!TrimBlanks(fileName).empty()) store.WriteJobValue(jobKey, "LocalFile", target);
  return true;
}

}  // namespace

std::string_view BatchEditLineBreak(const BatchEdit& edit) {
  if (HoldsLineBreak(edit.user) || HoldsEncodedLineBreak(edit.user)) return "user name";
  if (HoldsLineBreak(edit.password) || HoldsEncodedLineBreak(edit.password)) return "password";
  if (HoldsLineBreak(edit.referer)) return "referer";
  if (HoldsLineBreak(edit.userAgent)) return "user agent";
  return {};
}

void ApplyBatchEdit(JobStore& store, const std::string& jobKey, const BatchEdit& edit) {
  auto w = [&](const std::string& key, const std::string& value) {
    if (!value.empty()) store.WriteJobValue(jobKey, key, value);
  };
  if (!edit.saveTo.empty()) {
    std::string folder = edit.saveTo;
    if (folder.back() != '/') folder += '/';
    FollowFolder(store, jobKey, folder);
  }
  w("split", edit.split);
  w("Priority", edit.priority);
  for (int n = 0; n < 10; ++n) {
    const std::string k = std::to_string(n);
    w("ProxyHttp" + k, edit.proxyHttp[n]);
    w("ProxyFtp" + k, edit.proxyFtp[n]);
    w("username" + k, edit.user);
    w("password" + k, edit.password);
  }
  w("Timeout", edit.timeout);
  w("Delay", edit.delay);
  w("Buffer", edit.buffer);
  w("HttpReferer", edit.referer);
  w("HttpUserAgent", edit.userAgent);
  if (edit.schedule) {
    store.WriteJobValue(jobKey, "ScheduleDownload", edit.schedule->download ? "1" : "0");
    store.WriteJobValue(jobKey, "ScheduleDownloadTime", edit.schedule->downloadTime);
    store.WriteJobValue(jobKey, "ScheduleHangUp", edit.schedule->hangUp ? "1" : "0");
    store.WriteJobValue(jobKey, "ScheduleHangUpTime", edit.schedule->hangUpTime);
  }
}

}  // namespace halvoreen
