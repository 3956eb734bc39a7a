#include "tests/support/nginx_peer.h"

#include <stdexcept>

namespace halvoreen::test {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A certificate that is its own authority, for the names a test uses to reach the peer.
void MakeCertificate(const TempDir& dir, const std::string& cert, const std::string& key) {
  int code = RunCommand(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-days", "7", "-subj", "/CN=127.0.0.1", "-addext",
       "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out", cert},
      dir.file("openssl.log"));
  if (code != 0) {
    throw std::runtime_error("openssl could not make a certificate:\n" +
                             ReadText(dir.file("openssl.log")));
  }
}

}  // namespace

NginxPeer::NginxPeer(Options options) : options_(std::move(options)), dir_("halvoreen-nginx") {
  if (options_.root.empty()) throw std::invalid_argument("NginxPeer needs a folder to serve");
  std::string root = options_.root;
  if (!root.ends_with("/")) root += "/";
  port_ = FreePort();

  std::string listen = "listen 127.0.0.1:" + std::to_string(port_);
  std::string tls;
  if (options_.https) {
    ca_file_ = dir_.file("cert.pem");
    MakeCertificate(dir_, ca_file_, dir_.file("key.pem"));
    listen += " ssl";
    tls = "    ssl_certificate " + Quoted(ca_file_) + ";\n    ssl_certificate_key " +
          Quoted(dir_.file("key.pem")) + ";\n";
  }

  // One process, no privilege switch: it runs as whoever runs the test and so reads whatever
  // the test can read, also when that is root.
  std::string config =
      "daemon off;\n"
      "master_process off;\n"
      "worker_processes 1;\n"
      "pid " +
      Quoted(dir_.file("nginx.pid")) +
      ";\n"
      "error_log " +
      Quoted(dir_.file("error.log")) +
      " info;\n"
      "events { worker_connections 256; }\n"
      "http {\n"
      "  access_log " +
      Quoted(dir_.file("access.log")) +
      ";\n"
      "  client_body_temp_path " +
      Quoted(dir_.file("client_body")) +
      ";\n"
      "  proxy_temp_path " +
      Quoted(dir_.file("proxy")) +
      ";\n"
      "  fastcgi_temp_path " +
      Quoted(dir_.file("fastcgi")) +
      ";\n"
      "  uwsgi_temp_path " +
      Quoted(dir_.file("uwsgi")) +
      ";\n"
      "  scgi_temp_path " +
      Quoted(dir_.file("scgi")) +
      ";\n"
      "  types { text/html html htm; text/plain txt; application/zip zip; }\n"
      "  default_type application/octet-stream;\n"
      "  server {\n"
      "    " +
      listen + ";\n" + tls +
      "    server_name localhost;\n"
      "    root " +
      Quoted(root) +
      ";\n"
      "    location / { }\n"
      "    location /limited/ {\n"
      "      alias " +
      Quoted(root) +
      ";\n"
      "      limit_rate " +
      std::to_string(options_.limit_rate) +
      ";\n"
      "    }\n"
      "  }\n"
      "}\n";
  WriteText(dir_.file("nginx.conf"), config);

  process_ = std::make_unique<Process>(
      std::vector<std::string>{"nginx", "-p", dir_.path() + "/", "-c", dir_.file("nginx.conf"),
                               "-e", dir_.file("error.log")},
      dir_.file("stderr.log"));
  try {
    process_->WaitForPort(port_);
  } catch (const std::exception& error) {
    throw std::runtime_error(error.what() + ReadText(dir_.file("error.log")));
  }
}

NginxPeer::~NginxPeer() { process_.reset(); }

std::string NginxPeer::url(const std::string& path) const {
  return std::string(options_.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         (path.starts_with("/") ? "" : "/") + path;
}

}  // namespace halvoreen::test
