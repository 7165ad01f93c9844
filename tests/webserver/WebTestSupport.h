#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileDescriptor.h"
#include "platform/RunLoop.h"

extern char** environ;

namespace corvane::test {

// A fresh folder under the temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-web-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path_ = ::mkdtemp(buffer.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string readText(const std::filesystem::path& path) {
  auto bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> randomBytes(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word = generator();
    for (size_t k = 0; k < 4 && i + k < length; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  return bytes;
}

// Writes `length` pseudo-random bytes in blocks, without holding them all.
inline void writeLargeFile(const std::filesystem::path& path, uint64_t length, uint32_t seed) {
  // One random block, stamped with its index each time, so a misplaced
  // block cannot pass for the right one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const size_t block = 1 << 20;
  auto bytes = randomBytes(block, seed);
  for (uint64_t done = 0; done < length; done += block) {
    uint64_t index = done / block;
    std::memcpy(bytes.data(), &index, sizeof index);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(std::min<uint64_t>(block, length - done)));
  }
}

// Whether two files hold the same bytes, compared block by block.
inline bool sameFileContents(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> bx(1 << 20), by(1 << 20);
  while (true) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount()) return false;
    if (x.gcount() == 0) return true;
    if (!std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
  }
}

// A blocking TCP client for tests that speak raw HTTP.
class RawClient {
 public:
  explicit RawClient(uint16_t port, bool ipv6 = false) {
    fd_.reset(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    timeval timeout{10, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (ipv6) {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_port = htons(port);
      address.sin6_addr = in6addr_loopback;
      connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    } else {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
  }
  bool connected() const { return connected_; }
  bool send(const std::string& text) { return send(text.data(), text.size()); }
  bool send(const void* data, size_t length) {
    auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
      ssize_t n = ::send(fd_.get(), bytes, length, MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes += n;
      length -= static_cast<size_t>(n);
    }
    return true;
  }
  // Reads until the peer closes or the time-out passes.
  std::string receiveAll() {
    std::string out;
    char buffer[65536];
    while (true) {
      ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  // Reads exactly one response: the head, then Content-Length bytes of body.
  std::optional<std::string> receiveResponse(bool headOnly = false) {
    std::string out;
    char c;
    while (out.find("\r\n\r\n") == std::string::npos) {
      if (::recv(fd_.get(), &c, 1, 0) != 1) return std::nullopt;
      out.push_back(c);
    }
    if (headOnly) return out;
    size_t at = out.find("Content-Length: ");
    size_t length = at == std::string::npos ? 0 : std::stoul(out.substr(at + 16));
    std::string body(length, '\0');
    size_t got = 0;
    while (got < length) {
      ssize_t n = ::recv(fd_.get(), body.data() + got, length - got, 0);
      if (n <= 0) return std::nullopt;
      got += static_cast<size_t>(n);
    }
    return out + body;
  }
  // Whether the peer closed the connection (a read returns end of stream).
  bool peerClosed() {
    char c;
    ssize_t n = ::recv(fd_.get(), &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }
  int fd() const { return fd_.get(); }

 private:
  platform::FileDescriptor fd_;
  bool connected_ = false;
};

// Runs the calling thread's loop while `work` runs on another thread.
template <class Work>
void runLoopWhile(Work work, double timeoutSeconds = 60) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
    platform::RunLoop::main().post([] {});
  });
  auto& loop = platform::RunLoop::current();
  auto tick = loop.addTimer(0.01, true, [] {});
  loop.runUntil([&] { return done.load(); }, timeoutSeconds);
  loop.cancelTimer(tick);
  worker.join();
}

struct ProcessResult {
  int exitCode = -1;
  std::string output;  // standard output
};

// Starts a program with its standard output going to a file.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child starts with no blocked signals, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    if (posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit code once the child has ended, polling without blocking.
  std::optional<int> poll() {
    if (pid_ <= 0) return -1;
    if (exited_) return exitCode_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitCode_;
  }
  // Waits up to the time-out; kills the child when it is still running then.
  int wait(double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!poll()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exitCode_;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
};

// Runs a program to its end, pumping the calling thread's run loop meanwhile
// (the server under test may live on it). Bounded by the time-out.
inline ProcessResult runProgram(const std::vector<std::string>& argv, double timeoutSeconds = 60) {
  TempDir scratch;
  auto output = scratch.path() / "stdout";
  ChildProcess child(argv, output);
  auto& loop = platform::RunLoop::current();
  auto tick = loop.addTimer(0.005, true, [] {});
  bool finished = loop.runUntil([&] { return child.poll().has_value(); }, timeoutSeconds);
  loop.cancelTimer(tick);
  ProcessResult result;
  result.exitCode = finished ? *child.poll() : child.wait(0);
  result.output = readText(output);
  return result;
}

// The peak resident memory of a process in kB (VmHWM), or -1.
inline long peakResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace corvane::test
