#pragma once
// Writes a job record exactly as the job dialogs' "OK" does: for a new job the row, view slot,
// row handle and index entry first, then every key in the dialogs' order. Shared by the add and
// edit dialogs and halvoreen-get; the batch dialog's record has an order of its own.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "store/jobaddress.h"

namespace halvoreen {

class JobStore;
class JobRows;

struct NewJob {
  std::string url;     // the address as entered, trimmed
  std::string saveTo;  // target folder; a "/" is appended when missing
  std::string rename;  // target file name; empty: the server's name
  std::string note;
  int split = 5;
  int priority = 1;
  bool atonce = false;
  int timeout = 60;
  int delay = 1;
  int buffer = 8192;
  int maxSpeed = 0;  // the job's own limit in KiB/s; 0: none
  std::string referer;
  std::string userAgent;
  bool scheduleDownload = false;
  std::string scheduleDownloadTime = "23:59";
  bool scheduleHangUp = false;
  std::string scheduleHangUpTime = "23:59";
  std::array<std::string, 10> proxyHttp;
  std::array<std::string, 10> proxyFtp;
  std::array<std::string, 10> mirrors;  // connection k's own address; empty: the main address
  AddressParts parts;                   // the main address's parts (the Authorization fields)
  // The account a mirror that is a qvd:// link logs in with (the dialogs' link account).
  std::optional<LinkAccount> linkAccount;
};

// The first value of job that may not be sent because it holds a line break (CR, LF or NUL; in
// the parts of an ftp:// address also percent-encoded): "address" (the main address or a
// mirror), "server", "port", "user name", "password", "path", "file name", "referer" or
// "user agent". Empty when there is none. The dialogs refuse such a job.
std::string_view NewJobLineBreak(const NewJob& job);

// Adds the job under jobKey; returns the index of its new row. A rename that is taken is
// replaced by NewJobFileName's.
int WriteNewJob(JobStore& store, JobRows& rows, const std::string& jobKey, const NewJob& job);

// The file name a new job gets: its rename, trimmed, or when that is taken in its folder (see
// TargetTaken) the first free numbered one; empty when the server names the file later.
std::string NewJobFileName(const JobStore& store, const std::string& jobKey, const NewJob& job);

// The keys from URL on, in the dialogs' order: target, comment, connection settings, schedule,
// proxies and addresses of the ten connections, Phase "0", then the six address parts of
// connection 0 and of every connection without a mirror of its own, and last those of every
// mirror, each parsed with the port of the parse before it. Progress keys are not touched.
void WriteJobRecord(JobStore& store, const std::string& jobKey, const NewJob& job);

// What every job of one batch gets besides its address and comment.
struct BatchJobSettings {
  std::string localPath;  // the download folder; a "/" is appended when missing
  int split = 5;
  int priority = 1;
  int timeout = 60;
  int delay = 1;
  int buffer = 8192;
  std::string referer;
  std::string userAgent;
  std::array<std::string, 10> proxyHttp;
  std::array<std::string, 10> proxyFtp;
};

// Adds a job of the batch dialog under jobKey: row, view slot, row handle and index entry, then
// URL, target, comment, connection settings ("atonce" always "1", no schedule keys), the proxies,
// address and address parts of each of the ten connections, and Phase "0". Returns its row.
int WriteBatchJob(JobStore& store, JobRows& rows, const std::string& jobKey,
                  const BatchJobSettings& settings, const std::string& url, const std::string& note,
                  const AddressParts& parts);

}  // namespace halvoreen
