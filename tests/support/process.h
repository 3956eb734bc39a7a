#pragma once
// Child processes for test peers: a private temporary folder, free local ports, and a process
// that is started with its own process group and is reliably gone when its owner is destroyed.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvoreen::test {

using std::chrono::milliseconds;

// A fresh folder under the system temporary folder, removed with its contents on destruction.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "halvoreen-peer");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Hands the folder and everything in it to uid/gid (peers that drop root privileges).
  void GiveTo(uid_t uid, gid_t gid) const;

 private:
  std::string path_;
};

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, then released): for
// an address nothing listens on, and for daemons that cannot say which port they were given.
int FreePort();
// True when something accepts TCP connections on 127.0.0.1:port.
bool PortOpen(int port);
bool RunningAsRoot();
// The unprivileged account that root-started daemons switch to ("nobody").
struct Account {
  std::string name{};
  uid_t uid = 0;
  gid_t gid = 0;
};
Account UnprivilegedAccount();

// Polls condition every 20 ms until it holds (true) or the timeout passes (false).
bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout = milliseconds(10000));

// text with every "{name}" replaced by its value (configuration file templates).
std::string FillTemplate(std::string text,
                         const std::vector<std::pair<std::string, std::string>>& values);

// Reads a whole file; empty when it cannot be read.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

using EnvList = std::vector<std::pair<std::string, std::string>>;

// A child process running args[0] (searched in PATH) with stdin from /dev/null and stdout and
// stderr appended to log_path. It leads its own process group; destruction stops it.
class Process {
 public:
  // env entries are added to (or replace those of) the test's own environment.
  // Throws std::runtime_error when the program cannot be started.
  Process(std::vector<std::string> args, std::string log_path, EnvList env = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& log_path() const { return log_path_; }
  std::string log() const { return ReadText(log_path_); }
  std::string command() const;

  bool Running();
  // The exit code (or 128 + signal number) once the process has ended within timeout.
  std::optional<int> WaitExit(milliseconds timeout);
  // Waits until the process accepts connections on 127.0.0.1:port. Throws with the end of the
  // log when the process ends first or the time runs out.
  void WaitForPort(int port, milliseconds timeout = milliseconds(20000));
  // The port a peer that binds port 0 listens on, once it has written it to path (see
  // tests/support/listening.py). Throws with the end of the log when the process ends first or
  // the time runs out.
  int WaitForPortFile(const std::string& path, milliseconds timeout = milliseconds(20000));
  // SIGTERM to the group, SIGKILL after grace to the group and to every descendant that was
  // seen before the stop (daemons such as squid start helpers in sessions of their own).
  void Stop(milliseconds grace = milliseconds(3000));

 private:
  std::vector<std::string> args_;
  std::string log_path_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// Runs a command to its end; returns its exit code. Throws when it does not end within timeout.
int RunCommand(const std::vector<std::string>& args, const std::string& log_path,
               milliseconds timeout = milliseconds(30000));

}  // namespace halvoreen::test
