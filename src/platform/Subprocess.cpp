/*
 * Runs a helper program and talks to it over pipes, bounded by one deadline. The program is found
 * on PATH, and its standard input comes from a close-on-exec pipe; its standard output goes to a
 * second pipe or to /dev/null, and standard error always goes to /dev/null. It is then started
 * with posix_spawn. A poll loop writes the input without blocking and reads the output until both
 * pipes are closed or the deadline passes. reap then collects the exit status, killing the child
 * if it outlives the deadline. A SigpipeGuard covers the whole call, so writing to a child that
 * has exited fails with EPIPE instead of ending the program.
 */
#include "platform/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/FileDescriptor.h"

// Passed to posix_spawn so the child inherits the caller's environment.
extern char** environ;

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Ties destroy to scope, so every early return after the actions exist still releases them.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

bool makePipe(FileDescriptor& readEnd, FileDescriptor& writeEnd) {
  int fds[2];
  // O_CLOEXEC keeps the parent's ends out of any spawned program; the dup2 file actions give the
  // child copies without that flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return true;
}

int remainingMillis(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A past deadline clamps to 0, so poll returns at once instead of taking a negative timeout as
  // "wait forever"; 1.7 ms left truncates to 1.
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the child until the deadline, then kills it; returns its exit status or -1.
int reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  // WNOHANG polling every 2 ms, rather than a blocking waitpid, is what lets the deadline be
  // enforced.
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // EINTR just retries; any other error gives -1 without killing.
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // The blocking wait after SIGKILL reaps the child so no zombie remains.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Death by signal gives -1; a normal exit gives its code, 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writing to a helper that has already exited must not kill the program with
// SIGPIPE: the signal is blocked on this thread while the helper runs and a
// SIGPIPE raised meanwhile is consumed before unblocking.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Records whether SIGPIPE was pending before the guard, so the destructor does not swallow a
    // signal that predates it.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
  }
  ~SigpipeGuard() {
    if (!wasPending_) {
      timespec zero{};
      // A zero timeout makes sigtimedwait return at once; the loop drains every pending SIGPIPE.
      while (sigtimedwait(&pipeOnly_, nullptr, &zero) == SIGPIPE) {
      }
    }
    // Restores the exact previous mask, which may itself have blocked SIGPIPE.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipeOnly_, previous_;
  bool wasPending_ = false;
};

}  // namespace

std::optional<std::string> Subprocess::findExecutable(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (::access(name.c_str(), X_OK) == 0) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  // Empty entries are skipped: "/usr/bin::/bin" tries /usr/bin, then /bin.
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::optional<Subprocess::Result> Subprocess::run(const std::vector<std::string>& argv, const std::string& input,
                                                  bool captureOutput, double timeoutSeconds) {
  if (argv.empty()) return std::nullopt;
  // Made before any pipe exists, so it covers every write and is undone on every return.
  SigpipeGuard sigpipe;
  auto program = findExecutable(argv[0]);
  if (!program) return std::nullopt;

  FileDescriptor stdinRead, stdinWrite, stdoutRead, stdoutWrite;
  if (!makePipe(stdinRead, stdinWrite)) return std::nullopt;
  if (captureOutput && !makePipe(stdoutRead, stdoutWrite)) return std::nullopt;

  FileActions files;
  posix_spawn_file_actions_adddup2(&files.actions, stdinRead.get(), STDIN_FILENO);
  if (captureOutput) {
    posix_spawn_file_actions_adddup2(&files.actions, stdoutWrite.get(), STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&files.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program->c_str(), &files.actions, nullptr, args.data(), environ) != 0) return std::nullopt;
  // The parent must drop the child's ends, or the output pipe never reports EOF while the parent
  // still holds its write end.
  stdinRead.reset();
  stdoutWrite.reset();

  // One deadline covers both the I/O loop and reap.
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  Result result;
  // Feed the input and drain the output together, so neither side blocks the other.
  ::fcntl(stdinWrite.get(), F_SETFL, O_NONBLOCK);
  size_t written = 0;
  // With no input, standard input is closed at once so the child reads EOF immediately.
  if (input.empty()) stdinWrite.reset();
  // At the deadline, input not yet sent is dropped and the output read so far is kept.
  while ((stdinWrite || stdoutRead) && Clock::now() < deadline) {
    pollfd fds[2];
    nfds_t count = 0;
    if (stdinWrite) fds[count++] = {stdinWrite.get(), POLLOUT, 0};
    if (stdoutRead) fds[count++] = {stdoutRead.get(), POLLIN, 0};
    int ready = ::poll(fds, count, remainingMillis(deadline));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; ++i) {
      // revents also reports POLLHUP and POLLERR; the write or read that follows then fails or
      // hits EOF and closes that pipe.
      if (!fds[i].revents) continue;
      if (stdinWrite && fds[i].fd == stdinWrite.get()) {
        ssize_t n = ::write(stdinWrite.get(), input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // EAGAIN means the pipe is full, so the loop waits for the next POLLOUT; closing after the
        // last byte gives the child EOF.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) stdinWrite.reset();
      } else if (stdoutRead && fds[i].fd == stdoutRead.get()) {
        char buffer[4096];
        ssize_t n = ::read(stdoutRead.get(), buffer, sizeof buffer);
        if (n > 0) {
          result.output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          stdoutRead.reset();
        }
      }
    }
  }
  // Closes any remaining ends before waiting, so a child still reading its input sees EOF.
  stdinWrite.reset();
  stdoutRead.reset();
  // If the I/O loop used up the deadline, a child still running is killed at once.
  result.exitStatus = reap(pid, deadline);
  return result;
}

}  // namespace corvane::platform
