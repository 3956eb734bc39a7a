#include "tests/support/ftp_peer.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace halvoreen::test {

namespace {

// Keeps only letters, digits and "-._~" and encodes every other byte as "%" plus two upper-case
// hex digits, high nibble first, so "a b:c" becomes "a%20b%3Ac" and cannot break the
// user:password@ part of the URL.
std::string PercentEncoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

// credentials is either empty or ends in "@". A path without a leading slash gets one, so "a.zip"
// and "/a.zip" give the same URL.
std::string FtpUrl(int port, const std::string& credentials, const std::string& path) {
  return "ftp://" + credentials + "127.0.0.1:" + std::to_string(port) +
         (path.starts_with("/") ? "" : "/") + path;
}

}  // namespace

FtpPeer::FtpPeer(Options options) : options_(std::move(options)), dir_("halvoreen-ftp") {
  if (options_.root.empty()) throw std::invalid_argument("FtpPeer needs a folder to serve");
  std::vector<std::string> args = {
      "/usr/bin/python3", HALVOREEN_SOURCE_DIR "/tests/support/ftp_server.py",
      "--port-file",      dir_.file("port"),
      "--root",           options_.root,
      "--rate",           std::to_string(options_.rate)};
  if (!options_.user.empty()) {
    args.insert(args.end(), {"--user", options_.user, "--password", options_.password});
  }
  if (options_.anonymous) args.push_back("--anonymous");
  if (!options_.size_command) args.push_back("--no-size");
  if (!options_.size_in_reply) args.push_back("--no-size-in-reply");
  if (!options_.rest) args.push_back("--no-rest");
  process_ =
      std::make_unique<Process>(args, dir_.file("ftp.log"), EnvList{{"PYTHONUNBUFFERED", "1"}});
  // Blocks until the script has written its port file, so port() and url() are usable once the
  // constructor returns.
  port_ = process_->WaitForPortFile(dir_.file("port"));
}

FtpPeer::~FtpPeer() { process_.reset(); }

std::string FtpPeer::url(const std::string& path) const {
  std::string credentials = options_.user.empty() ? ""
                                                  : PercentEncoded(options_.user) + ":" +
                                                        PercentEncoded(options_.password) + "@";
  return FtpUrl(port_, credentials, path);
}

VsftpdPeer::VsftpdPeer(const std::string& root) : dir_("halvoreen-vsftpd") {
  if (root.empty()) throw std::invalid_argument("VsftpdPeer needs a folder to serve");
  port_ = FreePort();
  // This folder is the one the secure_chroot_dir line of the configuration names.
  std::filesystem::create_directory(dir_.file("empty"));
  // run_as_launching_user: no privilege separation, so neither the ftp account nor a chroot
  // is needed and the same set-up works for root and for other users.
  std::string config = R"(listen=YES
listen_ipv6=NO
background=NO
listen_address=127.0.0.1
listen_port={port}
run_as_launching_user=YES
seccomp_sandbox=NO
anonymous_enable=YES
no_anon_password=YES
anon_root={root}
local_enable=NO
write_enable=NO
pasv_enable=YES
pasv_address=127.0.0.1
port_enable=YES
connect_from_port_20=NO
secure_chroot_dir={dir}/empty
xferlog_enable=YES
dual_log_enable=YES
log_ftp_protocol=YES
vsftpd_log_file={dir}/vsftpd.log
xferlog_file={dir}/xfer.log
)";
  WriteText(dir_.file("vsftpd.conf"),
            FillTemplate(config,
                         {{"port", std::to_string(port_)}, {"root", root}, {"dir", dir_.path()}}));
  process_ = std::make_unique<Process>(std::vector<std::string>{"vsftpd", dir_.file("vsftpd.conf")},
                                       dir_.file("stderr.log"));
  process_->WaitForPort(port_);
}

VsftpdPeer::~VsftpdPeer() { process_.reset(); }

// No credentials, because this server is set up for anonymous users only.
std::string VsftpdPeer::url(const std::string& path) const { return FtpUrl(port_, "", path); }

}  // namespace halvoreen::test
