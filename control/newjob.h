#pragma once
// Writes a new job record exactly as the add-job dialog's "OK" does: index entry, row, and every
// key in the dialog's order. Shared by the add dialog and halvoreen-get.

#include <array>
#include <string>

#include "store/jobaddress.h"

namespace halvoreen {

class JobStore;
class JobRows;

struct NewJob {
  std::string url;            // the address as entered, trimmed
  std::string saveTo;         // target folder; a "/" is appended when missing
  std::string rename;         // target file name; empty: the server's name
  std::string note;
  int split = 5;
  int priority = 1;
  bool atonce = false;
  int timeout = 60;
  int delay = 1;
  int buffer = 8192;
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
};

// Adds the job under jobKey; returns the index of its new row.
int WriteNewJob(JobStore& store, JobRows& rows, const std::string& jobKey, const NewJob& job);

}  // namespace halvoreen
