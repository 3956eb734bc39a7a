#include "tests/support/nginx_peer.h"

#include <stdexcept>

namespace halvoreen::test {

namespace {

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
  // The trailing slash matters because the /limited/ location uses root as an alias:
  // /limited/a.zip maps to {root}a.zip.
  if (!root.ends_with("/")) root += "/";
  port_ = FreePort();

  std::string listen = "127.0.0.1:" + std::to_string(port_);
  std::string tls;
  if (options_.https) {
    // A given certificate is used as it is. Only when none is given is a self-signed pair made in
    // the temporary folder.
    ca_file_ = options_.certificate.empty() ? dir_.file("cert.pem") : options_.certificate;
    const std::string key = options_.key.empty() ? dir_.file("key.pem") : options_.key;
    if (options_.certificate.empty()) MakeCertificate(dir_, ca_file_, key);
    listen += " ssl";
    tls = FillTemplate(R"(
    ssl_certificate "{cert}";
    ssl_certificate_key "{key}";)",
                       {{"cert", ca_file_}, {"key", key}});
  }

  // One process, no privilege switch: it runs as whoever runs the test and so reads whatever
  // the test can read, also when that is root.
  std::string config = FillTemplate(R"(daemon off;
master_process off;
worker_processes 1;
pid "{dir}/nginx.pid";
error_log "{dir}/error.log" info;
events { worker_connections 256; }
http {
  access_log "{dir}/access.log";
  client_body_temp_path "{dir}/client_body";
  proxy_temp_path "{dir}/proxy";
  fastcgi_temp_path "{dir}/fastcgi";
  uwsgi_temp_path "{dir}/uwsgi";
  scgi_temp_path "{dir}/scgi";
  types { text/html html htm; text/plain txt; application/zip zip; }
  default_type application/octet-stream;
  server {
    listen {listen};{tls}
    server_name localhost;
    root "{root}";
    location / { }
    location /limited/ {
      alias "{root}";
      limit_rate {rate};
    }
  }
}
)",
                                    {{"dir", dir_.path()},
                                     {"listen", listen},
                                     {"tls", tls},
                                     {"root", root},
                                     {"rate", std::to_string(options_.limit_rate)}});
  WriteText(dir_.file("nginx.conf"), config);
  Start();
}

void NginxPeer::Stop() { process_.reset(); }

void NginxPeer::Start() {
  // Ends any nginx still running before the new one tries to bind the same port.
  process_.reset();
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"nginx", "-p", dir_.path() + "/", "-c", dir_.file("nginx.conf"),
                               "-e", dir_.file("error.log")},
      dir_.file("stderr.log"));
  try {
    process_->WaitForPort(port_);
  } catch (const std::exception& error) {
    // Appends error.log because nginx writes the reason a startup fails there.
    throw std::runtime_error(error.what() + ReadText(dir_.file("error.log")));
  }
}

NginxPeer::~NginxPeer() { process_.reset(); }

std::string NginxPeer::url(const std::string& path) const {
  return std::string(options_.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         (path.starts_with("/") ? "" : "/") + path;
}

}  // namespace halvoreen::test
