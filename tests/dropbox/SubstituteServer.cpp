#include "SubstituteServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/RunLoop.h"

namespace corvane::test {

namespace {

using json = nlohmann::json;

// Runs a program found on PATH with its output discarded and returns its exit status, or -1 if it
// died from a signal. The child uses _exit(127) when exec fails, so it runs none of the parent's
// exit handlers or destructors.
int runCommand(const std::vector<std::string>& argv) {
  pid_t child = fork();
  if (child == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A certificate authority and a server certificate for 127.0.0.1, made once per test program.
struct Certificates {
  ScratchFolder folder;
  bool ok = false;
  Certificates() {
    const std::string d = folder.path();
    std::ofstream(d + "/san.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    ok = runCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                     "/CN=Corvane Test Authority", "-keyout", d + "/ca.key", "-out", d + "/ca.pem"}) == 0 &&
         runCommand({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                     d + "/server.key", "-out", d + "/server.csr"}) == 0 &&
         runCommand({"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey",
                     d + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "/san.cnf", "-out",
                     d + "/server.pem"}) == 0;
  }
};

Certificates& certificates() {
  // A function-local static, so the certificates are made once, on first use, and removed when the
  // program ends.
  static Certificates c;
  return c;
}

std::string httpExchange(int port, const std::string& path, const std::string& body) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A 10 s receive timeout keeps a hung service from blocking the test for ever.
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw std::runtime_error("control panel unreachable");
  }
  // HTTP/1.0 makes the service close the connection after answering, which ends the recv loop
  // below.
  std::string request = "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  send(fd, request.data(), request.size(), 0);
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  auto split = answer.find("\r\n\r\n");
  // Characters 9 to 11 of a status line such as "HTTP/1.0 200 OK" hold the code; any status other
  // than 200, or an answer with no header end, throws.
  if (split == std::string::npos || answer.size() < 12 || answer.compare(9, 3, "200") != 0) {
    throw std::runtime_error("control panel failed: " + answer);
  }
  return answer.substr(split + 4);
}

// Each 3 bytes become 4 characters, and a tail of 1 or 2 bytes is padded with '='. For example, 5
// bytes give one full group plus 3 characters and one '=', 8 in all.
std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  if (i < bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Characters outside the alphabet, including '=', are skipped. Every 6 bits are collected, and a
// byte is emitted whenever 8 are available, so leftover padding bits are dropped.
std::string unbase64(const std::string& text) {
  std::string out;
  uint32_t v = 0;
  int bits = 0;
  for (char c : text) {
    int d;
    if (c >= 'A' && c <= 'Z') d = c - 'A';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
    else if (c >= '0' && c <= '9') d = c - '0' + 52;
    else if (c == '+') d = 62;
    else if (c == '/') d = 63;
    else continue;
    v = (v << 6) | static_cast<uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((v >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

// On POSIX, temp_directory_path follows TMPDIR. If mkdtemp fails, path_ stays empty and the
// destructor deletes nothing.
ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-dropbox-XXXXXX").string();
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Errors are ignored so a destructor never throws.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& content) {
  // Truncates any existing file and reports no failure.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> folderNames(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code, a missing folder yields an empty list instead of throwing; names are
  // sorted so tests can compare whole vectors.
  for (const auto& entry : std::filesystem::directory_iterator(path, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

SubstituteServer::SubstituteServer() {
  Certificates& certs = certificates();
  // Without certificates no process is started.
  if (!certs.ok) return;
  const std::string portsFile = folder_.file("ports");
  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/tests/dropbox/dropbox_server.py";
  std::vector<std::string> argv{"/usr/bin/python3", script,
                                "--cert", certs.folder.path() + "/server.pem",
                                "--key", certs.folder.path() + "/server.key",
                                "--log", folder_.file("calls.log"),
                                "--ports-file", portsFile,
                                "--consumer-key", kConsumerKey,
                                "--consumer-secret", kConsumerSecret};
  // The child's stderr goes to server.err in the scratch folder, and execv takes the interpreter's
  // absolute path with no PATH search.
  pid_ = fork();
  if (pid_ == 0) {
    int err = open(folder_.file("server.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // Polls every 20 ms for up to 20 s. The script writes the api, content and control ports to the
  // ports file in that order.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto ports = readFile(portsFile)) {
      std::istringstream(*ports) >> apiPort_ >> contentPort_ >> controlPort_;
      break;
    }
    int status;
    // If the child has already exited, pid_ becomes -1, so the destructor sends no signal.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Asks the process to stop, waits up to 100 × 20 ms = 2 s, then kills it and reaps it with a
// blocking wait.
SubstituteServer::~SubstituteServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

const std::string& SubstituteServer::caFile() const {
  // Computed once, from the shared certificate folder.
  static const std::string path = certificates().folder.path() + "/ca.pem";
  return path;
}

DropboxConfiguration SubstituteServer::configuration() const {
  DropboxConfiguration c;
  c.apiHost = "127.0.0.1:" + std::to_string(apiPort_);
  c.contentHost = "127.0.0.1:" + std::to_string(contentPort_);
  c.consumerKey = kConsumerKey;
  c.consumerSecret = kConsumerSecret;
  c.caFile = caFile();
  return c;
}

// Each command is POSTed to "/<command>" on the control port and returns the answer body; errors
// throw from httpExchange.
std::string SubstituteServer::control(const std::string& command, const std::string& body) {
  return httpExchange(controlPort_, "/" + command, body);
}

void SubstituteServer::addAccount(const std::string& email, const std::string& password) {
  control("account", json{{"email", email}, {"password", password}}.dump());
}

int64_t SubstituteServer::write(const std::string& path, const std::string& content) {
  // Content goes base64-encoded, so any bytes survive the JSON. The answer's revision is the
  // file's new revision number.
  return json::parse(control("write", json{{"path", path}, {"data", base64(content)}}.dump())).at("revision").get<int64_t>();
}

bool SubstituteServer::remove(const std::string& path) {
  return json::parse(control("delete", json{{"path", path}}.dump())).at("deleted").get<bool>();
}

int64_t SubstituteServer::move(const std::string& from, const std::string& to) {
  auto answer = json::parse(control("move", json{{"from", from}, {"to", to}}.dump()));
  // Returns 0 when the answer has no revision.
  return answer.contains("revision") ? answer["revision"].get<int64_t>() : 0;
}

void SubstituteServer::makeFolder(const std::string& path) { control("mkdir", json{{"path", path}}.dump()); }

std::optional<std::pair<std::string, int64_t>> SubstituteServer::file(const std::string& path) {
  auto answer = json::parse(control("file", json{{"path", path}}.dump()));
  // Returns nothing when the service reports no such file; otherwise the decoded content with its
  // revision.
  if (!answer.at("exists").get<bool>()) return std::nullopt;
  return std::make_pair(unbase64(answer.at("data").get<std::string>()), answer.at("revision").get<int64_t>());
}

void SubstituteServer::fault(const std::string& method, const std::string& pathContains, const std::string& faultJson,
                             int count) {
  // The method, path fragment and count are merged into the given fault object, overwriting those
  // keys if present; requests matching the method and path fragment then get the fault.
  json f = json::parse(faultJson);
  f["method"] = method;
  f["path_contains"] = pathContains;
  f["count"] = count;
  control("fault", f.dump());
}

std::vector<LoggedCall> SubstituteServer::calls() const {
  std::vector<LoggedCall> calls;
  // A missing log reads as empty; each non-empty line is one JSON call record, and absent keys
  // fall back to empty or zero values.
  std::istringstream lines(readFile(folder_.file("calls.log")).value_or(""));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    json j = json::parse(line);
    LoggedCall c;
    c.method = j.value("method", "");
    c.host = j.value("host", "");
    c.path = j.value("path", "");
    c.rawPath = j.value("rawPath", "");
    c.query = j.value("query", std::map<std::string, std::string>{});
    c.form = j.value("form", std::map<std::string, std::string>{});
    c.tls = j.value("tls", false);
    c.oauth = j.value("oauth", "");
    c.status = j.value("status", 0);
    if (j.contains("upload")) c.uploadFilename = j["upload"].value("filename", "");
    calls.push_back(std::move(c));
  }
  return calls;
}

bool runMainLoopUntil(const std::function<bool()>& condition, double seconds) {
  return platform::RunLoop::main().runUntil(condition, seconds);
}

void runMainLoopFor(double seconds) {
  // The condition is never true, so the loop always runs for the full time.
  platform::RunLoop::main().runUntil([] { return false; }, seconds);
}

}  // namespace corvane::test
