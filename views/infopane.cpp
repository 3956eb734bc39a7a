/*
 * Builds the info pane's translated row labels and the values of one job, read from its record; a
 * nullopt value leaves its row as it was.
 */
#include "views/infopane.h"

#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/numbers.h"
#include "store/textforms.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

constexpr const char* kBaseLabels[kInfoBaseRows] = {
    "Target",        "Local File",  "File Date", "Download Date", "File Size",
    "Byte Received", "Byte Left",   "Resume",    "Time Elapsed",  "Time Left",
    "Current BPS",   "Average BPS", "Error"};

}  // namespace

std::string InfoRowLabel(int row) {
  if (row < 0 || row >= kInfoRows) return {};
  if (row < kInfoBaseRows) return T(kBaseLabels[row]);
  const bool ftp = row >= kInfoBaseRows + 10;
  // Rows 13 to 22 are the HTTP proxies and rows 23 to 32 the FTP ones: row 25 gives "FTP Proxy 3".
  const int n = (row - kInfoBaseRows) % 10 + 1;
  return T(std::string(ftp ? "FTP " : "HTTP ") + T("Proxy") + " " + std::to_string(n));
}

InfoValues EmptyInfoValues() {
  InfoValues v;
  v.fill(std::string());
  return v;
}

InfoValues InfoPaneValues(const JobStore& store, const std::string& jobKey, InfoMode mode,
                          std::string_view separator) {
  if (jobKey.empty()) return EmptyInfoValues();
  InfoValues v;
  const JobRecordView rec(store, jobKey);
  const int64_t size = rec.Size(0);
  const int64_t currsize = rec.CurrSize();
  // ShowStat fills only the byte counts in rows 5 and 6 below, leaving every other row unchanged.
  if (mode == InfoMode::All) {
    const auto key = ParseInteger(jobKey);
    if (!key) return EmptyInfoValues();
    v[0] = rec.Text(jobkey::kUrl, "0");
    v[1] = rec.Text(jobkey::kLocalFile, "0");
    v[2] = rec.Text(jobkey::kFileDate, "0");
    // The job key, divided by 1e10, is taken as a day count for the download date.
    v[3] = DateTimeTextFromDays(static_cast<double>(*key) / 1e10);
    v[4] = ThousandsText(size, separator);
    // Rows 7 to 12, Error included, all take the same record value.
    for (int row = 7; row < kInfoBaseRows; ++row) v[row] = rec.Text(jobkey::kUnwritten);
    for (int n = 0; n < 10; ++n) {
      v[kInfoBaseRows + n] = rec.Text(ConnKey(jobkey::kProxyHttp, n));
      v[kInfoBaseRows + 10 + n] = rec.Text(ConnKey(jobkey::kProxyFtp, n));
    }
  }
  v[5] = ThousandsText(currsize, separator);
  // Bytes left is the recorded size minus the bytes received.
  v[6] = ThousandsText(size - currsize, separator);
  return v;
}

}  // namespace halvoreen
