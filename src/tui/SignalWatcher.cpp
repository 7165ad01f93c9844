/*
 * Handlers for the watched signals write the signal number as one byte into a non-blocking pipe.
 * The run loop watches the read end and calls drain, which passes each byte to the handler outside
 * signal context. Crash signals instead call the stored restore function and re-raise. The write
 * end and the restore function live in process-wide atomics, so a second watcher is refused. The
 * destructor puts back the handlers saved at install.
 */
#include "tui/SignalWatcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace corvane::tui {
namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Signal handlers are process-wide, and so is what they reach.
std::atomic<int> pipeWriteEnd{-1};
std::atomic<void (*)()> restoreOnCrash{nullptr};
struct sigaction previous[NSIG];

void onSignal(int signal) {
  // write can change errno. Saving it keeps the interrupted code's errno intact.
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signal);
  int fd = pipeWriteEnd.load();
  if (fd >= 0) {
    // When the non-blocking pipe is full, the byte is dropped instead of blocking the handler.
    ssize_t ignored = ::write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

void onCrash(int signal) {
  if (auto restore = restoreOnCrash.load()) restore();
  // SA_RESETHAND put the default action back: the signal now ends the process.
  ::raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal, &action, &previous[signal]);
}

}  // namespace

SignalWatcher::SignalWatcher(platform::RunLoop& loop, Handler handler, void (*crashRestore)())
    : loop_(loop), handler_(std::move(handler)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create the signal pipe");
  readEnd_.reset(fds[0]);
  writeEnd_.reset(fds[1]);
  int expected = -1;
  // The compare-exchange claims the process-wide slot. A second watcher throws here.
  if (!pipeWriteEnd.compare_exchange_strong(expected, writeEnd_.get())) throw std::runtime_error("signals are watched already");
  restoreOnCrash.store(crashRestore);
  for (int s : kWatched) install(s, onSignal, SA_RESTART);
  // SA_NODEFER lets the raise inside onCrash take effect at once, without waiting for the handler
  // to return.
  for (int s : kCrashes) install(s, onCrash, SA_RESETHAND | SA_NODEFER);
  source_ = loop_.addFileDescriptor(readEnd_.get(), platform::RunLoop::kRead, [this](uint32_t) { drain(); });
}

SignalWatcher::~SignalWatcher() {
  loop_.removeFileDescriptor(source_);
  for (int s : kWatched) ::sigaction(s, &previous[s], nullptr);
  for (int s : kCrashes) ::sigaction(s, &previous[s], nullptr);
  restoreOnCrash.store(nullptr);
  pipeWriteEnd.store(-1);
}

void SignalWatcher::drain() {
  unsigned char signals[64];
  ssize_t n;
  // The loop reads until read stops returning data, so a burst of signals is handled in one
  // wake-up.
  while ((n = ::read(readEnd_.get(), signals, sizeof signals)) > 0)
    for (ssize_t i = 0; i < n; ++i) handler_(signals[i]);
}

void SignalWatcher::stopProcess() {
  struct sigaction ours {};
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(SIGTSTP, &standard, &ours);
  ::raise(SIGTSTP);  // returns once the process is continued
  ::sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace corvane::tui
