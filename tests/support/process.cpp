/*
 * Starts and watches the child processes behind the test peers, and supplies the small helpers
 * they share: temporary folders, loopback ports, polling, template filling and whole-file text
 * I/O. A Process forks, puts the child in its own process group, sends its output to a log, and
 * learns over a close-on-exec pipe whether exec failed. WaitExit reaps the child and caches its
 * exit code, and Running, WaitForPort, WaitForPortFile and Stop all consult that cache. Stop takes
 * a snapshot of the descendants from /proc before it signals anything, because once they are
 * orphaned their parent links no longer lead back to the leader.
 */
#include "tests/support/process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

// The parent's environment; the constructor reads it to build the child's full environment for
// execvpe.
extern char** environ;

namespace halvoreen::test {
namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
  // mkdtemp replaces the trailing XXXXXX in place, so the string's buffer is passed as writable
  // and holds the final name afterwards.
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed: " + tmpl);
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Errors are swallowed here because a destructor must not throw, and a folder that is already
  // gone needs no removal.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::GiveTo(uid_t uid, gid_t gid) const {
  // lchown changes a symbolic link itself, not its target. The root goes first, then every entry
  // in turn; the first failure throws, and the entries after it keep their owner.
  if (lchown(path_.c_str(), uid, gid) != 0) throw std::runtime_error("chown failed: " + path_);
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    if (lchown(entry.path().c_str(), uid, gid) != 0)
      throw std::runtime_error("chown failed: " + entry.path().string());
  }
}

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

std::string Tail(const std::string& text, std::size_t max = 3000) {
  // Keeps only the last max characters of a long log and marks the cut with a leading "...", so
  // error messages stay short but still show the newest output.
  return text.size() <= max ? text : "..." + text.substr(text.size() - max);
}

// Start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat), to tell a
// process from a later one that reuses its pid; 0 when the process is gone.
unsigned long long StartTime(pid_t pid, pid_t* parent = nullptr) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may itself contain blanks or ')', so parsing starts after the
  // last ')'; the +2 skips that ')' and the blank after it.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  // After the command come: state(3) ppid(4) ... starttime(22).
  for (int index = 3; index <= 22 && rest >> field; ++index) {
    if (index == 4 && parent) *parent = static_cast<pid_t>(std::stoll(field));
    if (index == 22) return std::stoull(field);
  }
  // Also reached when the file has fewer than 22 fields.
  return 0;
}

// Every living descendant of root, with its start time.
std::vector<std::pair<pid_t, unsigned long long>> Descendants(pid_t root) {
  // Maps each parent pid to (child pid, start time), built in one pass over /proc. A process that
  // vanishes during the scan reads as start time 0 and is left out.
  std::multimap<pid_t, std::pair<pid_t, unsigned long long>> children;
  if (DIR* dir = opendir("/proc")) {
    while (dirent* entry = readdir(dir)) {
      char* end = nullptr;
      long pid = std::strtol(entry->d_name, &end, 10);
      // Only names made entirely of digits are processes; other entries of /proc are skipped.
      if (pid <= 0 || *end != '\0') continue;
      pid_t parent = 0;
      unsigned long long start = StartTime(static_cast<pid_t>(pid), &parent);
      if (start) children.emplace(parent, std::make_pair(static_cast<pid_t>(pid), start));
    }
    closedir(dir);
  }
  std::vector<std::pair<pid_t, unsigned long long>> found;
  // Depth-first walk from root; each child found is queued so that its own children are collected
  // too.
  std::vector<pid_t> queue{root};
  while (!queue.empty()) {
    pid_t parent = queue.back();
    queue.pop_back();
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      queue.push_back(it->second.first);
    }
  }
  return found;
}

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Example: a child killed by SIGKILL (9) gives 137, the same number a shell reports.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  // The status shows neither a normal exit nor a signal.
  return -1;
}

}  // namespace

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  // Binding port 0 lets the kernel choose a free port, and getsockname reads back which one it
  // chose. The socket is closed before returning, so the port is free but not reserved.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("cannot find a free port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

bool PortOpen(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr = Loopback(port);
  // A refused or failed connect counts as closed.
  bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return open;
}

bool RunningAsRoot() { return geteuid() == 0; }

Account UnprivilegedAccount() {
  passwd* pw = getpwnam("nobody");
  if (!pw) throw std::runtime_error("no user 'nobody' on this machine");
  // The fields are copied out because getpwnam returns a static buffer that the next lookup may
  // overwrite.
  return {pw->pw_name, pw->pw_uid, pw->pw_gid};
}

bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is checked before the deadline, so a zero timeout still checks it once.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

std::string FillTemplate(std::string text,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    std::string key = "{" + name + "}";
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields no characters, so the result is empty.
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Checking only the flush is enough, because a failed open or write leaves the stream failed.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

Process::Process(std::vector<std::string> args, std::string log_path, EnvList env)
    : args_(std::move(args)), log_path_(std::move(log_path)) {
  if (args_.empty()) throw std::invalid_argument("Process needs a program");

  // Everything the child needs is prepared here: between fork and exec only async-signal-safe
  // calls are allowed (the test may run threads).
  std::map<std::string, std::string> merged;
  // Starts from the test's own environment, keyed by name, so env entries replace existing names
  // rather than duplicate them. Entries without '=' are dropped.
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::size_t eq = text.find('=');
    if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (auto& [name, value] : env) merged[name] = value;
  std::vector<std::string> env_text;
  for (auto& [name, value] : merged) env_text.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  // argv points into the member args_, so the strings stay alive through fork and exec.
  for (auto& arg : args_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // O_APPEND keeps what the log already holds and adds new output after it. O_CLOEXEC keeps these
  // descriptors out of the child except through the dup2 calls onto 0, 1 and 2.
  int log_fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log_fd < 0) throw std::runtime_error("cannot open log " + log_path_);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Tells the parent whether exec worked. On success the close-on-exec write end closes and the
  // read sees end of file; on failure the child writes errno into it.
  int report[2];
  if (null_fd < 0 || pipe2(report, O_CLOEXEC) != 0) {
    close(log_fd);
    if (null_fd >= 0) close(null_fd);
    throw std::runtime_error("cannot prepare the child process");
  }

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Gives the child its own process group, so that Stop can signal the peer and its helpers with
    // one kill(-pid).
    setpgid(0, 0);
    // The peer must not outlive a test that crashed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test died before prctl took effect, the death signal would never come; a changed
    // parent pid detects that case.
    if (getppid() != parent) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask and ignored dispositions survive exec, so they are reset to defaults before
    // the daemon starts.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);
    dup2(null_fd, 0);
    dup2(log_fd, 1);
    dup2(log_fd, 2);
    // Keep the report pipe as fd 3 (close-on-exec) and drop every other inherited descriptor,
    // such as listening sockets of in-process test servers.
    int report_fd = report[1] == 3 ? 3 : dup3(report[1], 3, O_CLOEXEC);
    // close_range closes every descriptor from 4 upward in one call. When that call fails, or fd 3
    // could not be set up, descriptors 4 to 65535 are closed one by one.
    if (report_fd != 3 || syscall(SYS_close_range, 4U, ~0U, 0U) != 0) {
      for (int fd = 4; fd < 65536; ++fd) close(fd);
    }
    execvpe(argv[0], argv.data(), envp.data());
    int error = errno;
    // Reached only when exec failed. The parent reads this errno for its error message, and 127 is
    // the exit code a shell uses for a command it cannot run.
    ssize_t ignored = write(3, &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(log_fd);
  close(null_fd);
  // The parent must close its write end; otherwise the read below would never see end of file
  // after a successful exec.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    throw std::runtime_error("fork failed");
  }
  // Also done in the parent, so the group exists before any signal is sent, whichever process runs
  // first.
  setpgid(pid, pid);
  int error = 0;
  ssize_t got;
  // Blocks until exec succeeds (end of file, so got is 0) or fails (a whole errno arrives); EINTR
  // retries the read.
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  pid_ = pid;
  // On exec failure the child is reaped at once, and pid_ is reset so that the destructor's Stop
  // does nothing.
  if (got == sizeof error) {
    int status = 0;
    waitpid(pid, &status, 0);
    pid_ = -1;
    throw std::runtime_error("cannot run " + args_[0] + ": " + std::strerror(error));
  }
}

Process::~Process() { Stop(); }

std::string Process::command() const {
  std::string text;
  for (const auto& arg : args_) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// A zero timeout polls once without blocking; a child that has been reaped counts as not running.
bool Process::Running() { return pid_ > 0 && !WaitExit(milliseconds(0)); }

std::optional<int> Process::WaitExit(milliseconds timeout) {
  // Once the child is reaped, the cached code is returned, because waitpid on that pid would no
  // longer find it.
  if (exit_code_ || pid_ <= 0) return exit_code_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_code_ = DecodeStatus(status);
      return exit_code_;
    }
    // Any other waitpid error is recorded as -1, so later calls stop polling.
    if (done < 0 && errno != EINTR) {
      exit_code_ = -1;
      return exit_code_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

void Process::WaitForPort(int port, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Exit is checked before the port, so a daemon that dies at start fails at once with its log
    // instead of waiting out the timeout.
    if (auto code = WaitExit(milliseconds(0))) {
      throw std::runtime_error(command() + " ended with code " + std::to_string(*code) +
                               " before opening port " + std::to_string(port) + "; log:\n" +
                               Tail(log()));
    }
    if (PortOpen(port)) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      throw std::runtime_error(command() + " did not open port " + std::to_string(port) +
                               " in time; log:\n" + Tail(log()));
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
}

int Process::WaitForPortFile(const std::string& path, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string text = ReadText(path);
    // Only text ending in a newline counts, so a number caught while it is still being written is
    // not taken. Example: "41235\n" gives 41235, while "oops\n" gives 0 from atoi and throws.
    if (text.ends_with("\n")) {
      const int port = std::atoi(text.c_str());
      if (port > 0 && port < 65536) return port;
      throw std::runtime_error(command() + " wrote no port to " + path + ": " + text);
    }
    if (auto code = WaitExit(milliseconds(0))) {
      throw std::runtime_error(command() + " ended with code " + std::to_string(*code) +
                               " before it listened; log:\n" + Tail(log()));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw std::runtime_error(command() + " did not listen in time; log:\n" + Tail(log()));
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
}

void Process::Stop(milliseconds grace) {
  if (pid_ <= 0) return;
  // Taken before any signal: once the leader dies its children are re-parented, and a walk from
  // pid_ would no longer find them.
  auto family = Descendants(pid_);
  if (!exit_code_) {
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    // Gives the group grace to end cleanly after SIGTERM.
    WaitExit(grace);
  }
  // Until the leader is reaped its pid (and so the group id) cannot be reused.
  kill(-pid_, SIGKILL);
  if (!exit_code_) {
    kill(pid_, SIGKILL);
    int status = 0;
    // Blocking wait, retried on EINTR, so the leader is reaped before pid_ is cleared.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exit_code_ = DecodeStatus(status);
  }
  for (auto [pid, start] : family) {
    // A matching start time confirms that the pid still belongs to the same process and not to a
    // newer one that reused it. This reaches helpers that moved into sessions of their own.
    if (StartTime(pid) == start) kill(pid, SIGKILL);
  }
  pid_ = -1;
}

int RunCommand(const std::vector<std::string>& args, const std::string& log_path,
               milliseconds timeout) {
  Process process(args, log_path);
  if (auto code = process.WaitExit(timeout)) return *code;
  // With zero grace, SIGKILL follows SIGTERM at once.
  process.Stop(milliseconds(0));
  throw std::runtime_error(args.front() + " did not end in time; log:\n" +
                           Tail(ReadText(log_path)));
}

}  // namespace halvoreen::test
