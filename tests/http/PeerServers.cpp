/*
 * Starts real peer servers on loopback for the HTTP client tests. Each start() checks that its
 * program is installed, picks a free port, writes credentials and a configuration into the
 * object's own temporary directory, and launches the program through ServerProcess. It returns
 * false when a program is missing, a setup command fails, or the port never opens, so a test can
 * skip instead of failing. Ports stay 0 until start() runs, so url() and similar helpers give
 * usable addresses only after a successful start(). The nginx access log uses a custom
 * space-separated format so tests can read each request's method, URI, status, connection counters
 * and chosen headers.
 */
#include "PeerServers.h"

#include <cstdlib>
#include <filesystem>

namespace corvane::test {

namespace {

// Absolute paths, because execv in ServerProcess does no PATH search; a missing file makes the
// matching start() return false.
constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kSquid = "/usr/sbin/squid";
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

std::vector<std::string> NginxServer::newLines(size_t from, size_t count) const {
  auto lines = waitForLines(accessLog(), from + count);
  return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end());
}

std::string NginxServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::secureUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(securePort_) + path;
}

bool NginxServer::start() {
  if (!fileExists(kNginx)) return false;
  port_ = freePort();
  securePort_ = freePort();
  // A certificate authority of the test's own, and the server's certificate
  // for 127.0.0.1 signed by it.
  std::string caKey = dir_.file("ca-key.pem"), key = dir_.file("key.pem"), cert = dir_.file("cert.pem");
  // The authority is self-signed. The server certificate on the next command is signed by it
  // through -CA/-CAkey and carries an IP subject alternative name, so a client that trusts
  // caFile() accepts it for 127.0.0.1. Both certificates are valid for two days.
  std::string makeAuthority = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + caKey + " -out " + caFile() +
                              " -days 2 -subj /CN=corvane-test-authority > /dev/null 2>&1";
  std::string makeCertificate = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                                " -days 2 -subj /CN=127.0.0.1 -CA " + caFile() + " -CAkey " + caKey +
                                " -addext subjectAltName=IP:127.0.0.1 -addext basicConstraints=critical,CA:FALSE"
                                " > /dev/null 2>&1";
  // Short-circuit: the certificate is not attempted when the authority could not be made.
  if (std::system(makeAuthority.c_str()) != 0 || std::system(makeCertificate.c_str()) != 0) return false;
  std::filesystem::create_directories(dir_.file("htdocs/basic"));
  std::filesystem::create_directories(dir_.file("temp"));
  // nginx's {PLAIN} scheme stores the password unhashed, so the file holds kPassword as it stands.
  writeFile(dir_.file("htpasswd"), std::string(kUser) + ":{PLAIN}" + kPassword + "\n");
  std::string d = dir_.path();
  // The user directive is emitted only under root. Every temp path points into the directory, so a
  // non-root nginx never needs its built-in paths. daemon off keeps the master as the forked
  // child, so ServerProcess can signal and reap it. gzip_min_length 0 with gzip_types * compresses
  // every eligible response. /trunc.gz turns gzip off and only labels the file gzip-encoded, so
  // its stored bytes go out unchanged. /c6 through /c1 form a chain of six redirects ending at
  // /small.txt. The TLS server shares htdocs but none of these locations.
  std::string conf = std::string(runningAsRoot() ? "user root root;\n" : "") +
      "daemon off;\nworker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n"
      "events { worker_connections 64; }\n"
      "http {\n"
      "  log_format corvane '$request_method $request_uri $status $connection $connection_requests "
      "\"$http_authorization\" \"$http_accept_encoding\" \"$http_cookie\" \"$content_length\" \"$http_user_agent\"';\n"
      "  access_log " + d + "/access.log corvane;\n"
      "  client_body_temp_path " + d + "/temp/body; proxy_temp_path " + d + "/temp/proxy;\n"
      "  fastcgi_temp_path " + d + "/temp/fcgi; uwsgi_temp_path " + d + "/temp/uwsgi; scgi_temp_path " + d + "/temp/scgi;\n"
      "  default_type application/octet-stream;\n"
      "  keepalive_timeout 65;\n"
      "  server {\n"
      "    listen 127.0.0.1:" + std::to_string(port_) + ";\n"
      "    root " + d + "/htdocs;\n"
      "    gzip on; gzip_types *; gzip_min_length 0;\n"
      "    location = /r301 { return 301 /small.txt; }\n"
      "    location = /r302 { return 302 /small.txt; }\n"
      "    location = /r303 { return 303 /small.txt; }\n"
      "    location = /r307 { return 307 /small.txt; }\n"
      "    location = /post302 { return 302 /echo; }\n"
      "    location = /post303 { return 303 /echo; }\n"
      "    location = /post307 { return 307 /echo; }\n"
      "    location = /echo { return 200 \"echo\"; }\n"
      "    location = /c6 { return 302 /c5; }\n"
      "    location = /c5 { return 302 /c4; }\n"
      "    location = /c4 { return 302 /c3; }\n"
      "    location = /c3 { return 302 /c2; }\n"
      "    location = /c2 { return 302 /c1; }\n"
      "    location = /c1 { return 302 /small.txt; }\n"
      "    location = /close { keepalive_timeout 0; return 200 \"closed\"; }\n"
      "    location = /keepalive15 { add_header Keep-Alive \"timeout=15, max=100\"; return 200 \"k\"; }\n"
      "    location = /keepalive5 { add_header Keep-Alive \"timeout=15, max=5\"; return 200 \"k\"; }\n"
      "    location = /cookie { add_header Set-Cookie \"session=abc123; Path=/\"; return 200 \"c\"; }\n"
      "    location = /trunc.gz { gzip off; add_header Content-Encoding gzip; }\n"
      "    location /basic/ { auth_basic \"corvane\"; auth_basic_user_file " + d + "/htpasswd; }\n"
      "  }\n"
      "  server {\n"
      "    listen 127.0.0.1:" + std::to_string(securePort_) + " ssl;\n"
      "    ssl_certificate " + cert + "; ssl_certificate_key " + key + ";\n"
      "    root " + d + "/htdocs;\n"
      "  }\n"
      "}\n";
  writeFile(dir_.file("nginx.conf"), conf);
  // -p makes the directory the prefix. Only the plain port is polled before start() returns, not
  // securePort_.
  return process_.start({kNginx, "-p", d, "-c", d + "/nginx.conf"}, port_, 10, {}, d + "/stdout.log");
}

std::string ApacheDigestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool ApacheDigestServer::start() {
  // Digest authentication needs this module, so its absence counts as a missing server.
  if (!fileExists(kApache) || !fileExists("/usr/lib/apache2/modules/mod_auth_digest.so")) return false;
  port_ = freePort();
  std::string d = dir_.path();
  std::filesystem::create_directories(dir_.file("htdocs/digest"));
  writeFile(dir_.file("htdocs/digest/secret.txt"), "digest secret\n");
  // The htdigest line: user:realm:MD5(user:realm:password), made by md5sum.
  std::string a1 = std::string(kUser) + ":" + kRealm + ":" + kPassword;
  // Written without a trailing newline, so the hash covers exactly user:realm:password.
  writeFile(dir_.file("a1"), a1);
  std::string hashFile = dir_.file("a1.md5");
  // md5sum prints 32 hex digits followed by the input's name; substr keeps only the digits for the
  // htdigest line.
  std::system(("md5sum < " + dir_.file("a1") + " > " + hashFile).c_str());
  std::string hash = readFile(hashFile).substr(0, 32);
  writeFile(dir_.file("digest.pw"), std::string(kUser) + ":" + kRealm + ":" + hash + "\n");
  std::string modules = "/usr/lib/apache2/modules/";
  std::string conf;
  // Each module is loaded by full path from the system module directory; the loop expands m to
  // LoadModule m_module .../mod_m.so.
  for (const char* m : {"mpm_prefork", "authn_core", "authn_file", "authz_core", "authz_user", "auth_digest", "mime"}) {
    conf += std::string("LoadModule ") + m + "_module " + modules + "mod_" + m + ".so\n";
  }
  // Apache listens only on loopback, and its runtime files, mutexes and logs stay in the
  // directory. Under root, children run as www-data. The log records method, URL path, final
  // status and the Authorization header, so tests can see each digest attempt.
  conf += "ServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(port_) + "\n" + "PidFile " + d +
          "/apache.pid\nErrorLog " + d + "/error.log\nDefaultRuntimeDir " + d + "\nMutex file:" + d +
          " default\n" + (runningAsRoot() ? "User www-data\nGroup www-data\n" : "") + "DocumentRoot " + d +
          "/htdocs\nTypesConfig /etc/mime.types\nStartServers 1\nMinSpareServers 1\nMaxSpareServers 2\n"
          "KeepAlive On\n"
          "LogFormat \"%m %U %>s \\\"%{Authorization}i\\\"\" corvane\nCustomLog " +
          d + "/access.log corvane\n<Directory " + d +
          "/htdocs>\n  Require all granted\n</Directory>\n<Location /digest>\n  AuthType Digest\n  AuthName \"" +
          kRealm + "\"\n  AuthDigestProvider file\n  AuthUserFile " + d +
          "/digest.pw\n  Require valid-user\n</Location>\n";
  writeFile(dir_.file("apache.conf"), conf);
  return process_.start({kApache, "-f", d + "/apache.conf", "-DFOREGROUND"}, port_, 10, {}, d + "/stdout.log");
}

bool SquidProxy::start() {
  if (!fileExists(kSquid) || !fileExists("/usr/lib/squid/basic_ncsa_auth")) return false;
  port_ = freePort();
  std::string d = dir_.path();
  std::string hashFile = dir_.file("passwd");
  // Makes an Apache MD5 (apr1) hash of the password for basic_ncsa_auth. The password is
  // single-quoted for the shell.
  std::system(("openssl passwd -apr1 '" + std::string(kPassword) + "' > " + dir_.file("hash")).c_str());
  std::string hash = readFile(dir_.file("hash"));
  while (!hash.empty() && hash.back() == '\n') hash.pop_back();
  writeFile(hashFile, std::string(kUser) + ":" + hash + "\n");
  // Nothing is cached. proxy_auth REQUIRED followed by deny all means a request without valid
  // Basic credentials gets a 407. shutdown_lifetime 0 lets SIGTERM end squid at once. Under root,
  // squid runs as the proxy user.
  std::string conf = "http_port 127.0.0.1:" + std::to_string(port_) + "\n" + "pid_filename " + d +
                     "/squid.pid\n" + "logformat corvane %rm %ru %>Hs %un\n" + "access_log stdio:" + d +
                     "/access.log corvane\n" + "cache_log " + d + "/cache.log\n" + "cache_store_log none\n" +
                     "cache deny all\ncache_mem 8 MB\ncoredump_dir " + d + "\n" + "netdb_filename none\n" +
                     "shutdown_lifetime 0 seconds\n" + (runningAsRoot() ? "cache_effective_user proxy\n" : "") +
                     "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + hashFile + "\n" +
                     "auth_param basic realm corvane-proxy\n" + "acl authed proxy_auth REQUIRED\n" +
                     "http_access allow authed\nhttp_access deny all\n";
  writeFile(dir_.file("squid.conf"), conf);
  // Opens the directory to all users so squid, once it switches users, can still write its logs
  // and pid file there.
  std::filesystem::permissions(d, std::filesystem::perms::all);
  // -N keeps squid in the foreground. The time-out is 20 s rather than 10.
  return process_.start({kSquid, "-N", "-f", d + "/squid.conf"}, port_, 20, {}, d + "/stdout.log");
}

std::string NtlmServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool NtlmServer::start() {
  if (!fileExists(kPython)) return false;
  port_ = freePort();
  std::string d = dir_.path();
  // The script and the OpenSSL configuration come from the source tree. OPENSSL_CONF is set only
  // in the child's environment, so the test process's own OpenSSL is unaffected.
  std::string script = std::string(CORVANE_SOURCE_DIR) + "/tests/http/ntlm_server.py";
  std::string opensslConf = std::string(CORVANE_SOURCE_DIR) + "/tests/http/openssl-legacy.cnf";
  return process_.start({kPython, script, std::to_string(port_), kUser, kPassword, kDomain, log()}, port_, 10,
                        {{"OPENSSL_CONF", opensslConf}}, d + "/stdout.log");
}

}  // namespace corvane::test
