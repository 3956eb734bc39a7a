#include "tests/support/squid_peer.h"

#include <filesystem>
#include <optional>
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

  std::string config = R"(http_port 127.0.0.1:{port}
visible_hostname halvoreen-test
pid_filename {dir}/squid.pid
cache_log {dir}/cache.log
access_log stdio:{dir}/access.log
cache_store_log none
coredump_dir {dir}
netdb_filename none
pinger_enable off
max_filedescriptors 1024
cache_mem 8 MB
cache deny all
acl clients src 127.0.0.1/32
http_access deny !clients
)";
  if (!options_.user.empty()) {
    WriteText(dir_.file("htpasswd"), PasswordLine(dir_, options_.user, options_.password));
    config += R"(auth_param basic program {helper} {dir}/htpasswd
auth_param basic children 2 startup=1 idle=1
auth_param basic realm halvoreen-test
acl authenticated proxy_auth REQUIRED
http_access allow authenticated
)";
  } else {
    config += "http_access allow clients\n";
  }
  config += "http_access deny all\n";
  std::optional<Account> account;
  if (RunningAsRoot()) {
    // Squid refuses to serve as root and switches to this user; it must own the folder.
    account = UnprivilegedAccount();
    config += "cache_effective_user " + account->name + "\n";
  }
  WriteText(dir_.file("squid.conf"), FillTemplate(config, {{"port", std::to_string(port_)},
                                                           {"dir", dir_.path()},
                                                           {"helper", kNcsaHelper}}));
  if (account) dir_.GiveTo(account->uid, account->gid);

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
  // Squid's orderly shutdown takes about two seconds and keeps nothing a test needs (the
  // access log is written as requests end); its shared memory is removed below.
  if (process_) process_->Stop(std::chrono::milliseconds(0));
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
