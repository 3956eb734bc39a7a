/*
 * Runs the recording FTP script as a child process, serving a content file from a private folder,
 * and reads back what the script logged. The constructor blocks until the script writes its chosen
 * port to the port file. lines reads the command log afresh on each call, and commands filters
 * those lines by their first word.
 */
#include "tests/support/recording_ftp_peer.h"

#include <sstream>

#include "store/inidocument.h"
#include "tests/support/sandbox.h"

namespace halvoreen::test {

RecordingFtpPeer::RecordingFtpPeer(const std::string& content, const std::string& name)
    : dir_("halvoreen-recording-ftp") {
  WriteFile(dir_.file("content"), content);
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"/usr/bin/python3",
                               HALVOREEN_SOURCE_DIR "/tests/support/recording_ftp.py",
                               "--port-file", dir_.file("port"), "--file", dir_.file("content"),
                               "--name", name, "--log", dir_.file("commands.log")},
      dir_.file("peer.log"), EnvList{{"PYTHONUNBUFFERED", "1"}});
  port_ = process_->WaitForPortFile(dir_.file("port"));
}

// Stops the script before the folder that holds its files is removed.
RecordingFtpPeer::~RecordingFtpPeer() { process_.reset(); }

std::string RecordingFtpPeer::url(const std::string& path, const std::string& userInfo) const {
  return "ftp://" + userInfo + "127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RecordingFtpPeer::lines() const {
  std::vector<std::string> out;
  std::istringstream text(ReadText(dir_.file("commands.log")));
  for (std::string line; std::getline(text, line);) out.push_back(line);
  return out;
}

std::vector<std::string> RecordingFtpPeer::commands(const std::string& verb) const {
  std::vector<std::string> out;
  for (const std::string& line : lines())
    if (EqualsNoCase(line.substr(0, line.find(' ')), verb)) out.push_back(line);
  return out;
}

}  // namespace halvoreen::test
