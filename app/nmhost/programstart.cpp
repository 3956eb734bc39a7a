/*
 * Finds and starts the desktop program for the native-messaging host, then polls whether it has
 * ended. DesktopProgram prefers the executable beside this one, StartDetached spawns it in its own
 * session with standard streams on /dev/null, and Ended reaps it without blocking.
 */
#include "app/nmhost/programstart.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace halvoreen {

std::string DesktopProgram() {
  std::error_code ec;
  // When the link cannot be read, the bare name is returned and posix_spawnp looks it up in PATH.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / "halvoreen";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return "halvoreen";
}

pid_t StartDetached(const std::string& program) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Standard input and output are the browser's message pipes: the program gets none of them.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

bool Ended(pid_t pid) {
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, so only a reaped child gives true.
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace halvoreen
