#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

// A free TCP port on 127.0.0.1 (bound, read, released).
int freePort();
// A fresh directory under the temporary directory, readable by all (servers
// drop their privileges), removed by the owner.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// A server program run in the foreground, stopped (SIGTERM, then SIGKILL)
// when the object goes away.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts argv (environment additions in env) and waits until 127.0.0.1:port
  // accepts connections; false when it does not within the time-out.
  bool start(const std::vector<std::string>& argv, int port, double timeoutSeconds = 10,
             const std::map<std::string, std::string>& env = {}, const std::string& logPath = "");
  void stop();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Lines of a log file once it has at least `count` lines (or after the time-out).
std::vector<std::string> waitForLines(const std::string& path, size_t count, double timeoutSeconds = 3);
std::vector<std::string> readLines(const std::string& path);

// A server on 127.0.0.1 that reads each request and then answers with the
// given prefix of a response (possibly nothing) and stalls until stopped.
class StallServer {
 public:
  explicit StallServer(std::string partialResponse = "");
  ~StallServer();
  int port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void run();
  std::string partial_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<int> connections_ = 0;
  std::thread thread_;
};

bool runningAsRoot();

// Polls the condition (every 10 ms) until it holds or the time-out passes.
bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds);

}  // namespace corvane::test
