#include "tests/support/squid_peer.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace halvoreen::test {

namespace {

constexpr const char* kNcsaHelper = "/usr/lib/squid/basic_ncsa_auth";

// An htpasswd line for user (Apache MD5 form, which the NCSA helper reads).
std::string PasswordLine(const TempDir& dir, const std::string& user, const std::string& password) {
  std::string log = dir.file("passwd.log");
  if (RunCommand({"openssl", "passwd", "-apr1", password}, log) != 0) {
    throw std::runtime_error("openssl passwd failed:\n" + ReadText(log));
  }
  std::istringstream lines(ReadText(log));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("$apr1$")) return user + ":" + line + "\n";
  }
  throw std::runtime_error("openssl passwd gave no hash:\n" + ReadText(log));
}

}  // namespace

SquidPeer::SquidPeer(Options options) : options_(std::move(options)), dir_("halvoreen-squid") {
  port_ = FreePort();
  // Shared-memory segments are named after the service: a name of its own per instance keeps
  // parallel squids apart.
  service_name_ = "hvsquid" + std::to_string(port_);
  RemoveSharedMemory();

  std::string config = "http_port 127.0.0.1:" + std::to_string(port_) +
                       "\n"
                       "visible_hostname halvoreen-test\n"
                       "pid_filename " +
                       dir_.file("squid.pid") +
                       "\n"
                       "cache_log " +
                       dir_.file("cache.log") +
                       "\n"
                       "access_log stdio:" +
                       dir_.file("access.log") +
                       "\n"
                       "cache_store_log none\n"
                       "coredump_dir " +
                       dir_.path() +
                       "\n"
                       "netdb_filename none\n"
                       "pinger_enable off\n"
                       "max_filedescriptors 1024\n"
                       "cache_mem 8 MB\n"
                       "cache deny all\n"
                       "shutdown_lifetime 0 seconds\n"
                       "acl clients src 127.0.0.1/32\n"
                       "http_access deny !clients\n";
  if (!options_.user.empty()) {
    WriteText(dir_.file("htpasswd"), PasswordLine(dir_, options_.user, options_.password));
    config += "auth_param basic program " + std::string(kNcsaHelper) + " " + dir_.file("htpasswd") +
              "\n"
              "auth_param basic children 2 startup=1 idle=1\n"
              "auth_param basic realm halvoreen-test\n"
              "acl authenticated proxy_auth REQUIRED\n"
              "http_access allow authenticated\n";
  } else {
    config += "http_access allow clients\n";
  }
  config += "http_access deny all\n";
  if (RunningAsRoot()) {
    // Squid refuses to serve as root and switches to this user; it must own the folder.
    Account account = UnprivilegedAccount();
    config += "cache_effective_user " + account.name + "\n";
    WriteText(dir_.file("squid.conf"), config);
    dir_.GiveTo(account.uid, account.gid);
  } else {
    WriteText(dir_.file("squid.conf"), config);
  }

  process_ = std::make_unique<Process>(
      std::vector<std::string>{"squid", "-N", "-n", service_name_, "-f", dir_.file("squid.conf")},
      dir_.file("stderr.log"));
  try {
    process_->WaitForPort(port_);
  } catch (const std::exception& error) {
    process_.reset();
    RemoveSharedMemory();
    throw std::runtime_error(error.what() + ReadText(dir_.file("cache.log")));
  }
}

SquidPeer::~SquidPeer() {
  process_.reset();
  RemoveSharedMemory();
}

std::string SquidPeer::proxy_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void SquidPeer::RemoveSharedMemory() const {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    if (entry.path().filename().string().starts_with(service_name_ + "-")) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

}  // namespace halvoreen::test
