#pragma once

#include <memory>
#include <string>

#include "TestServers.h"

namespace corvane::test {

// nginx with the locations the client tests use: static files (gzip on the
// fly), redirects, keep-alive variants, Basic authentication, cookies.
class NginxServer {
 public:
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "wonder land";
  bool start();
  int port() const { return port_; }
  std::string url(const std::string& path) const;
  // The same documents over HTTPS, with a certificate signed by the test's
  // own certificate authority (caFile(), PEM), which no system trusts.
  std::string secureUrl(const std::string& path) const;
  std::string caFile() const { return dir_.file("ca.pem"); }
  std::string accessLog() const { return dir_.file("access.log"); }
  std::string docPath(const std::string& name) const { return dir_.file("htdocs/" + name); }
  // The log's lines from the n-th on, once there are at least n + count.
  std::vector<std::string> newLines(size_t from, size_t count) const;
  size_t lineCount() const { return readLines(accessLog()).size(); }

 private:
  TempDir dir_;
  int port_ = 0;
  int securePort_ = 0;
  ServerProcess process_;
};

// Apache with mod_auth_digest guarding /digest/.
class ApacheDigestServer {
 public:
  static constexpr const char* kUser = "bob";
  static constexpr const char* kPassword = "builder";
  static constexpr const char* kRealm = "corvane digest";
  bool start();
  std::string url(const std::string& path) const;
  std::string accessLog() const { return dir_.file("access.log"); }
  std::string errorLog() const { return dir_.file("error.log"); }

 private:
  TempDir dir_;
  int port_ = 0;
  ServerProcess process_;
};

// squid asking for Basic proxy credentials (407).
class SquidProxy {
 public:
  static constexpr const char* kUser = "carol";
  static constexpr const char* kPassword = "proxy-pass";
  bool start();
  int port() const { return port_; }
  std::string accessLog() const { return dir_.file("access.log"); }

 private:
  TempDir dir_;
  int port_ = 0;
  ServerProcess process_;
};

// The NTLM test server (tests/http/ntlm_server.py).
class NtlmServer {
 public:
  static constexpr const char* kUser = "dave";
  static constexpr const char* kPassword = "Secr3t!";
  static constexpr const char* kDomain = "CORVANE";
  bool start();
  std::string url(const std::string& path) const;
  std::string log() const { return dir_.file("ntlm.log"); }

 private:
  TempDir dir_;
  int port_ = 0;
  ServerProcess process_;
};

}  // namespace corvane::test
