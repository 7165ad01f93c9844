/*
 * Starts Xvfb with -displayfd, so the server picks a free display number and writes it to a pipe;
 * the constructor reads it into display(), and the destructor terminates and reaps the server.
 * EnvironmentScope sets or unsets one environment variable and, on destruction, restores its
 * earlier value or its absence. Both types are non-copyable, so exactly one object owns the
 * process or the variable.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/FileDescriptor.h"
#include "platform/Subprocess.h"

extern char** environ;

namespace corvane::test {

// A private X server (Xvfb) for the test's lifetime, on a display number it
// picks itself; display() is empty when Xvfb is missing or did not start.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    auto xvfb = platform::Subprocess::findExecutable("Xvfb");
    if (!xvfb) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    platform::FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
    // The write end's descriptor number is passed as text. ::pipe does not set close-on-exec, so
    // the spawned server inherits the descriptor and can write to it.
    std::string fdText = std::to_string(writeEnd.get());
    const char* args[] = {"Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's standard error goes to /dev/null so its messages stay out of the test output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, xvfb->c_str(), &actions, nullptr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      return;
    }
    // The parent closes its copy of the write end. Otherwise read would block until the poll
    // timeout instead of seeing end of file if the server exits without writing.
    writeEnd.reset();
    std::string number;
    pollfd pfd{readEnd.get(), POLLIN, 0};
    char c;
    while (::poll(&pfd, 1, 10000) > 0 && ::read(readEnd.get(), &c, 1) == 1 && c != '\n') number += c;
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    // waitpid after SIGTERM reaps the server so no zombie is left.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Sets an environment variable for a scope.
class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    // A null value unsets the variable instead of setting it.
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvironmentScope() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  // Only the pointer is kept, so the name string must outlive the scope.
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace corvane::test
