#include "tests/support/ftp_proxy_peer.h"

#include <unistd.h>

#include <stdexcept>

namespace halvoreen::test {

FtpProxyPeer::FtpProxyPeer(FtpProxyOptions options) : dir_("halvoreen-ftpproxy") {
  std::vector<std::string> args = {
      "/usr/bin/python3", HALVOREEN_SOURCE_DIR "/tests/support/ftp_proxy.py",
      "--port-file",      dir_.file("port"),
      "--mode",           options.mode};
  // The proxy login and password are passed only when a proxy user is set, so a password given on
  // its own is dropped.
  if (!options.user.empty())
    args.insert(args.end(), {"--proxy-user", options.user, "--proxy-password", options.password});
  process_ =
      std::make_unique<Process>(args, dir_.file("proxy.log"), EnvList{{"PYTHONUNBUFFERED", "1"}});
  port_ = process_->WaitForPortFile(dir_.file("port"));
}

FtpProxyPeer::~FtpProxyPeer() { process_.reset(); }

bool ProxySuitePeer::Available() { return access("/usr/sbin/ftp-proxy", X_OK) == 0; }

ProxySuitePeer::ProxySuitePeer() : dir_("halvoreen-proxysuite") {
  if (!Available()) throw std::runtime_error("ftp-proxy is not installed");
  port_ = FreePort();
  const Account account = UnprivilegedAccount();
  std::string config = R"([-Global-]
ServerType standalone
Listen 127.0.0.1
Port {port}
AllowMagicUser yes
DestinationAddress 127.0.0.1
DestinationTransferMode passive
LogDestination {dir}/ftp-proxy.log
PidFile {dir}/ftp-proxy.pid
)";
  // When root runs the test, the proxy is told to run as an unprivileged account. The folder is
  // then given to that account so the proxy can still write its log and pid file there.
  if (RunningAsRoot()) config += "User " + account.name + "\n";
  WriteText(dir_.file("ftp-proxy.conf"),
            FillTemplate(config, {{"port", std::to_string(port_)}, {"dir", dir_.path()}}));
  if (RunningAsRoot()) dir_.GiveTo(account.uid, account.gid);
  process_ = std::make_unique<Process>(std::vector<std::string>{"/usr/sbin/ftp-proxy", "-d", "-n",
                                                                "-f", dir_.file("ftp-proxy.conf")},
                                       dir_.file("stderr.log"));
  process_->WaitForPort(port_);
}

ProxySuitePeer::~ProxySuitePeer() { process_.reset(); }

QuirkyFtpPeer::QuirkyFtpPeer(QuirkyFtpOptions options) : dir_("halvoreen-quirkyftp") {
  if (options.root.empty()) throw std::invalid_argument("QuirkyFtpPeer needs a folder to serve");
  std::vector<std::string> args = {
      "/usr/bin/python3", HALVOREEN_SOURCE_DIR "/tests/support/ftp_quirks_server.py",
      "--port-file",      dir_.file("port"),
      "--root",           options.root,
      "--idle-timeout",   std::to_string(options.idleTimeout)};
  // A value of 0 or less leaves the flag out, so the server never drops the connection.
  if (options.dropAfterAbort > 0)
    args.insert(args.end(), {"--drop-after-abort", std::to_string(options.dropAfterAbort)});
  if (options.noList) args.push_back("--no-list");
  process_ =
      std::make_unique<Process>(args, dir_.file("ftp.log"), EnvList{{"PYTHONUNBUFFERED", "1"}});
  port_ = process_->WaitForPortFile(dir_.file("port"));
}

QuirkyFtpPeer::~QuirkyFtpPeer() { process_.reset(); }

std::string QuirkyFtpPeer::url(const std::string& path) const {
  return "ftp://127.0.0.1:" + std::to_string(port_) + (path.starts_with("/") ? "" : "/") + path;
}

}  // namespace halvoreen::test
