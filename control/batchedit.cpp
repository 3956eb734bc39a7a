/*
 * Writes a batch edit into one job's record. Non-empty texts overwrite their keys, and the
 * schedule keys are written only when a schedule is given. A new folder goes first through
 * FollowFolder, which moves the partial ".qvd" file before repointing the path keys.
 * BatchEditLineBreak separately names the first field that holds a line break.
 */
#include "control/batchedit.h"

#include <filesystem>
#include <system_error>

#include "control/partialmove.h"
#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/linebreak.h"

namespace halvoreen {
namespace {

// Moves the job's partial file for a new folder; false when the job must stay where it is.
bool FollowFolder(JobStore& store, const std::string& jobKey, const std::string& folder) {
  JobRecord rec(store, jobKey);
  const std::string localFile = rec.LocalFile();
  const std::string fileName = rec.Text(jobkey::kLocalFileName);
  const std::string target = folder + fileName;
  // Already in place, e.g. LocalFile "/d/a.zip", folder "/d/", name "a.zip": nothing moves and no
  // key changes.
  if (localFile == target) return false;
  // A job never started has no partial file to carry; neither has one without a file name,
  // whose ".qvd" would not be the job's.
  std::error_code ec;
  const bool hasPartial = !localFile.empty() && !TrimBlanks(fileName).empty() &&
                          std::filesystem::is_regular_file(localFile + ".qvd", ec);
  // Keys change only after a successful move, so a failed one leaves them on the file's current
  // place.
  if (hasPartial && !MoveJobPartialFile(store, jobKey, localFile, target)) return false;
  rec.SetText(jobkey::kLocalPath, folder);
  if (!TrimBlanks(fileName).empty()) rec.SetText(jobkey::kLocalFile, target);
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
  JobRecord rec(store, jobKey);
  // Empty values are skipped, so blank fields keep the job's stored value.
  auto w = [&](std::string_view key, const std::string& value) {
    if (!value.empty()) rec.SetText(key, value);
  };
  if (!edit.saveTo.empty()) {
    std::string folder = edit.saveTo;
    if (folder.back() != '/') folder += '/';
    FollowFolder(store, jobKey, folder);
  }
  w(jobkey::kSplit, edit.split);
  w(jobkey::kPriority, edit.priority);
  // The proxies take entry n, while the one user name and password go into every connection.
  for (int n = 0; n < 10; ++n) {
    w(ConnKey(jobkey::kProxyHttp, n), edit.proxyHttp[n]);
    w(ConnKey(jobkey::kProxyFtp, n), edit.proxyFtp[n]);
    w(ConnKey(jobkey::kUser, n), edit.user);
    w(ConnKey(jobkey::kPassword, n), edit.password);
  }
  w(jobkey::kTimeout, edit.timeout);
  w(jobkey::kDelay, edit.delay);
  w(jobkey::kBuffer, edit.buffer);
  w(jobkey::kReferer, edit.referer);
  w(jobkey::kUserAgent, edit.userAgent);
  // The schedule is written whole, empty times included.
  if (edit.schedule) {
    rec.SetText(jobkey::kScheduleDownload, edit.schedule->download ? "1" : "0");
    rec.SetText(jobkey::kScheduleDownloadTime, edit.schedule->downloadTime);
    rec.SetText(jobkey::kScheduleHangUp, edit.schedule->hangUp ? "1" : "0");
    rec.SetText(jobkey::kScheduleHangUpTime, edit.schedule->hangUpTime);
  }
}

}  // namespace halvoreen
