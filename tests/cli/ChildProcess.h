#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

// A program run by a test: its standard input and output either as pipes or
// as a pseudo-terminal (the child then leads a session with that terminal as
// its controlling one, so typed ^C and ^Z reach it as signals). Every wait is
// bounded; a child still running when the object goes is killed and reaped.
class ChildProcess {
 public:
  enum class Stdio { Pipes, Terminal };

  // beforeExec runs in the child after fork (async-signal-safe calls only).
  ChildProcess(const std::vector<std::string>& argv, Stdio stdio, std::function<void()> beforeExec = {}) {
    // A child that ends early must not take the test down with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (stdio == Stdio::Terminal) {
      int master = -1;
      pid_ = ::forkpty(&master, nullptr, nullptr, nullptr);
      if (pid_ == 0) execChild(args, beforeExec);
      input_ = master;
      output_ = ::dup(master);
      // Holding the other side open keeps the terminal's settings readable after the child ends.
      if (master >= 0) terminalSide_ = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    } else {
      int in[2], out[2];
      if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
      pid_ = ::fork();
      if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        execChild(args, beforeExec);
      }
      ::close(in[0]);
      ::close(out[1]);
      input_ = in[1];
      output_ = out[0];
    }
  }

  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
    if (terminalSide_ >= 0) ::close(terminalSide_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0 && input_ >= 0; }
  pid_t pid() const { return pid_; }
  // Whether the child's terminal (Stdio::Terminal) echoes what is typed.
  bool terminalEchoes() const {
    termios settings{};
    return ::tcgetattr(terminalSide_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }

  void write(std::string_view text) {
    while (!text.empty()) {
      ssize_t n = ::write(input_, text.data(), text.size());
      if (n <= 0) return;
      text.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Reads output until it contains `text` or `timeout` passes; all output so far.
  const std::string& readUntil(std::string_view text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (outputText_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[4096];
      ssize_t n = ::read(output_, buffer, sizeof buffer);
      if (n <= 0) break;
      outputText_.append(buffer, static_cast<size_t>(n));
    }
    return outputText_;
  }
  const std::string& output() const { return outputText_; }

  // The wait status once the child has ended (or stopped, with `stops`),
  // nullopt if it has not within `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout, bool stops = false) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      pid_t done = ::waitpid(pid_, &status, WNOHANG | (stops ? WUNTRACED : 0));
      if (done == pid_) {
        exited_ = !WIFSTOPPED(status);
        return status;
      }
      if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      ::usleep(10'000);
    }
  }

 private:
  [[noreturn]] static void execChild(std::vector<char*>& args, const std::function<void()>& beforeExec) {
    if (beforeExec) beforeExec();
    ::execv(args[0], args.data());
    ::_exit(127);
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int terminalSide_ = -1;
  bool exited_ = false;
  std::string outputText_;
};

}  // namespace corvane::test
