// https servers whose certificates are refused: for another name, past their end, or from an
// unknown authority. halvoreen-get refuses them at the first attempt, says why in the library's
// words, and ends with the network status.
#include <gtest/gtest.h>

#include "tests/app/get/get_fixture.h"

namespace halvoreen {
namespace {

using namespace test;

// An authority and server certificates it signs, made with openssl in a folder of their own.
class Certificates {
 public:
  Certificates() {
    MakeAuthority("ca");
    MakeAuthority("other");
  }
  // The authority's certificate, to be trusted through CURL_CA_BUNDLE.
  std::string Authority(const std::string& name) const { return dir_.file(name + ".pem"); }
  // A server certificate (name.pem, name.key) for subjectAltName san, signed by the authority,
  // ending days from now (a negative number: ended that long ago).
  void MakeServer(const std::string& name, const std::string& san, int days) const {
    Run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-subj", "/CN=" + name, "-keyout", Key(name), "-out", dir_.file(name + ".csr")});
    WriteText(dir_.file(name + ".ext"), "subjectAltName=" + san + "\n");
    Run({"openssl", "x509", "-req", "-in", dir_.file(name + ".csr"), "-CA", Authority("ca"),
         "-CAkey", Key("ca"), "-set_serial", std::to_string(++serial_), "-days",
         std::to_string(days), "-extfile", dir_.file(name + ".ext"), "-out", Cert(name)});
  }
  std::string Cert(const std::string& name) const { return dir_.file(name + ".pem"); }
  std::string Key(const std::string& name) const { return dir_.file(name + ".key"); }

 private:
  void MakeAuthority(const std::string& name) const {
    Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "7", "-subj", "/CN=Halvoreen test authority " + name, "-keyout",
         Key(name), "-out", Cert(name)});
  }
  void Run(const std::vector<std::string>& args) const {
    ASSERT_EQ(RunCommand(args, dir_.file("openssl.log")), 0) << ReadText(dir_.file("openssl.log"));
  }
  TempDir dir_{"halvoreen-certs"};
  mutable int serial_ = 0;
};

TEST_F(GetTest, ARefusedCertificateEndsAtOnceWithTheLibrarysReason) {
  TempDir www;
  WriteFile(www.file("s.bin"), RandomBytes(100000, 51));
  Certificates certs;
  struct Case {
    const char* name;
    std::string san;
    int days;
    const char* authority;  // trusted through CURL_CA_BUNDLE
    int status;
    std::string reason;  // part of curl's own text
  } cases[] = {
      {"valid", "IP:127.0.0.1", 7, "ca", 0, ""},
      {"othername", "DNS:elsewhere.example", 7, "ca", 4, "subject name"},
      {"expired", "IP:127.0.0.1", -1, "ca", 4, "certificate has expired"},
      {"unknown", "IP:127.0.0.1", 7, "other", 4, "unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    certs.MakeServer(c.name, c.san, c.days);
    NginxPeer nginx({.root = www.path(),
                     .https = true,
                     .certificate = certs.Cert(c.name),
                     .key = certs.Key(c.name)});
    std::string out;
    const int status = Get({"-v", "--delay", "1", "-d", Dir() + "/" + c.name, nginx.url("/s.bin")},
                           &out, {{"CURL_CA_BUNDLE", certs.Authority(c.authority)}});
    EXPECT_EQ(status, c.status) << out;
    if (c.status == 0) continue;
    const std::string said = "halvoreen-get: The server's certificate was refused: ";
    const size_t at = out.find(said);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.substr(at).find(c.reason), std::string::npos) << out;
    // One attempt: another meets the same certificate.
    EXPECT_EQ(out.find("Connect to host ("), out.rfind("Connect to host (")) << out;
  }
}

}  // namespace
}  // namespace halvoreen
