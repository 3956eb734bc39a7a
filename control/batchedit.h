#pragma once
// What the batch edit writes to each selected stopped job: only the fields the user filled in
// (an empty text leaves the job's value as it is), the schedule only when asked for, and a new
// folder takes the job's partial file along.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

class JobStore;

struct BatchEdit {
  std::string saveTo;  // a "/" is appended when missing
  std::string split;
  std::string priority;
  std::array<std::string, 10> proxyHttp;
  std::array<std::string, 10> proxyFtp;
  std::string user;
  std::string password;
  std::string timeout;
  std::string delay;
  std::string buffer;
  std::string referer;
  std::string userAgent;
  struct Schedule {
    bool download = false;
    std::string downloadTime;  // hours ":" minutes, as typed
    bool hangUp = false;
    std::string hangUpTime;
  };
  std::optional<Schedule> schedule;
};

// The first field of edit that holds a line break (CR, LF or NUL; in the user name and password,
// which FTP commands carry, also percent-encoded): "user name", "password", "referer" or
// "user agent". Empty when there is none. The dialog refuses such an edit.
std::string_view BatchEditLineBreak(const BatchEdit& edit);

// Writes the filled fields to one job, in the order Localpath, LocalFile, split, Priority, the
// proxies and credentials of each connection, Timeout, Delay, Buffer, HttpReferer,
// HttpUserAgent, the four schedule keys.
//
// Folder: when LocalFile differs from the new folder + Localfilename, the partial file
// (LocalFile + ".qvd") moves to the new folder + Localfilename + ".qvd", Localpath becomes the new
// folder and, when Localfilename is not blank, LocalFile the new path. A job without a partial
// file only changes its keys. A partial file that cannot be moved keeps the job where it is
// (its keys keep pointing at its data); the other fields are written all the same.
void ApplyBatchEdit(JobStore& store, const std::string& jobKey, const BatchEdit& edit);

}  // namespace halvoreen
