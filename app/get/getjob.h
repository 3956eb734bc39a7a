#pragma once
// The job halvoreen-get runs for one address: a new job made from the options, or the job that
// already has the address (resumed with its own values; options it does not take are named in
// a warning).

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace halvoreen {

class Engine;
struct GetOptions;

// The cookies of -b: "name=value; ..." texts (for each address's host) and the lines of the
// cookie files named, read once.
struct CookieInput {
  std::vector<std::string> pairs;
  std::vector<std::string> fileLines;
  bool given() const { return !pairs.empty() || !fileLines.empty(); }
};

// Reads the cookie files among -b's values (a value without "=" names a file, as curl reads
// it). nullopt with the reason in error when one cannot be read.
std::optional<CookieInput> ReadCookieInput(const std::vector<std::string>& values,
                                           std::string& error);

struct GetJob {
  std::string address;            // as typed
  size_t place = 0;               // its place in the list of addresses, from 1
  std::string jobKey;             // the job to run; empty when the address ends before
  std::optional<int> exitStatus;  // set when the address ends before any download
  std::string message;            // why it ended (printed by the caller)
  bool usage = false;             // the message is a usage error
  std::string finishedFile;       // the job was complete already: its file
  bool link = false;              // an enciphered qvd:// link: its dialogue is not shown
  bool made = false;              // made by this run: no job file holds it yet
};

// Makes or finds the job for typed; warnings and notes go to err (unless -q). terminal: the
// progress line is drawn, so the log lines that say the same are not shown.
GetJob PrepareJob(Engine& engine, const GetOptions& options, const CookieInput& cookies,
                  const std::string& typed, bool terminal, std::FILE* err);

}  // namespace halvoreen
