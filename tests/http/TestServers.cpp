/*
 * Process, file and socket helpers behind the test servers. ServerProcess forks a program into its
 * own process group, sends its output to a log, and polls the port until it accepts a connection
 * or the child exits; stop() signals the whole group with SIGTERM, then SIGKILL. TempDir owns the
 * working directory each server writes into. readLines and waitForLines let tests poll log files
 * that servers append to on their own schedule. StallServer runs a thread that accepts
 * connections, sends a fixed prefix after each request and never finishes the response.
 */
#include "TestServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane::test {

namespace {

// The probe connection is closed at once, so the server sees a connection that sends nothing.
bool canConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Uses the steady clock, so time-outs are not moved by wall-clock changes.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool runningAsRoot() { return geteuid() == 0; }

// The condition is checked before the deadline, so a condition that already holds returns true
// even with a time-out of 0.
bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds) {
  double deadline = now() + timeoutSeconds;
  while (!condition()) {
    if (now() > deadline) return false;
    usleep(10000);
  }
  return true;
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname reads back before
// the socket is closed.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-http-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp replaces the XXXXXX in place, so it needs the writable, null-terminated copy.
  path_ = mkdtemp(buffer.data());
  // mkdtemp creates the directory as 0700. Servers that drop privileges must be able to read it.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

bool ServerProcess::start(const std::vector<std::string>& argv, int port, double timeoutSeconds,
                          const std::map<std::string, std::string>& env, const std::string& logPath) {
  pid_ = fork();
  if (pid_ == 0) {
    // The child becomes a group leader whose group id equals pid_, so kill(-pid_) in stop() also
    // reaches processes the server forks.
    setpgid(0, 0);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (!logPath.empty()) {
      // Opened in append mode, and both stdout and stderr go to it.
      int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails. The parent's waitpid then sees the exit, and start() returns
    // false.
    _exit(127);
  }
  double deadline = now() + timeoutSeconds;
  while (now() < deadline) {
    if (canConnect(port)) return true;
    int status;
    // A child that has exited is reaped and pid_ cleared, so the destructor's stop() does nothing.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    usleep(20000);
  }
  // On time-out the child is killed, so a failed start() leaves no process behind.
  stop();
  return false;
}

void ServerProcess::stop() {
  if (pid_ <= 0) return;
  // The group gets the signal first, then the leader.
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  double deadline = now() + 5;
  int status;
  while (now() < deadline) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      kill(-pid_, SIGKILL);  // helpers left in the group
      pid_ = -1;
      return;
    }
    usleep(10000);
  }
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  // After SIGKILL a blocking wait is used to reap the child.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> waitForLines(const std::string& path, size_t count, double timeoutSeconds) {
  double deadline = now() + timeoutSeconds;
  while (true) {
    auto lines = readLines(path);
    // At the deadline the lines are returned as they stand, so callers must check the size
    // themselves.
    if (lines.size() >= count || now() > deadline) return lines;
    usleep(10000);
  }
}

StallServer::StallServer(std::string partialResponse) : partial_(std::move(partialResponse)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listen(listenFd_, 8);
  // The thread starts last, so run() sees listenFd_ and port_ already set.
  thread_ = std::thread([this] { run(); });
}

StallServer::~StallServer() {
  stop_ = true;
  // stop_ is seen within one 50 ms poll. The join happens before the close, so run() never polls a
  // closed socket.
  thread_.join();
  close(listenFd_);
}

void StallServer::run() {
  std::vector<int> clients;
  while (!stop_) {
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
    for (int c : clients) fds.push_back({c, POLLIN, 0});
    // On a time-out or error the loop goes round again, which rechecks stop_.
    if (poll(fds.data(), fds.size(), 50) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int c = accept(listenFd_, nullptr, nullptr);
      if (c >= 0) {
        ++connections_;
        clients.push_back(c);
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      // The prefix is sent only when a single read contains the blank line that ends the headers.
      // Clients are never closed before stop, so the peer waits for a response that never ends.
      if (n > 0 && std::string(buf, static_cast<size_t>(n)).find("\r\n\r\n") != std::string::npos && !partial_.empty()) {
        (void)!write(fds[i].fd, partial_.data(), partial_.size());
      }
    }
  }
  for (int c : clients) close(c);
}

}  // namespace corvane::test
