#include "cli/PasswordInput.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "platform/SecretAllocator.h"

namespace corvane::cli {
namespace {

using platform::SecretText;

// The signals that would end or stop the process while the terminal's echo is
// off. They are held back while the prompt waits and only let through inside
// ppoll(), so none can slip in between a check and a blocking read.
constexpr std::array kPromptSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGALRM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU};

// The one signal caught during a prompt; signal handlers can only reach the
// process's own state.
volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signal) { caughtSignal = signal; }

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

enum class ByteResult { Byte, End, Failed, Interrupted };

// One byte from fd. A terminal prompt passes the signal mask to wait under;
// from a pipe a plain read(2) is enough.
ByteResult readByte(int fd, char& byte, const sigset_t* waitMask) {
  for (;;) {
    if (waitMask != nullptr) {
      pollfd ready{fd, POLLIN, 0};
      if (::ppoll(&ready, 1, nullptr, waitMask) < 0) {
        if (errno != EINTR) return ByteResult::Failed;
        if (caughtSignal != 0) return ByteResult::Interrupted;
        continue;
      }
    }
    ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return ByteResult::Byte;
    if (n == 0) return ByteResult::End;
    if (errno != EINTR) return ByteResult::Failed;
  }
}

// A line into wiped storage, one byte per read(2) so that nothing after the
// line end is taken from the descriptor.
struct Line {
  std::optional<SecretText> text;
  bool interrupted = false;
};

Line readLine(int fd, const sigset_t* waitMask) {
  SecretText line;
  bool any = false;
  char byte = 0;
  for (;;) {
    ByteResult result = readByte(fd, byte, waitMask);
    if (result == ByteResult::Interrupted) return {std::nullopt, true};
    if (result == ByteResult::Failed) return {};
    if (result == ByteResult::End) break;
    any = true;
    if (byte == '\n') break;
    if (line.size() == PasswordInput::kMaxLength) return {};
    line.push_back(byte);
  }
  platform::wipeMemory(&byte, sizeof byte);
  if (!any) return {};
  if (!line.empty() && line.view().back() == '\r') line.popCharacter();
  return {std::move(line)};
}

// Echo off for as long as the object lives, with the prompt's signals held
// back and caught; the terminal, the signal dispositions and the mask are put
// back whatever way the prompt ends (a line, an error, an exception, a signal).
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) : fd_(fd) {
    caughtSignal = 0;
    sigset_t prompt;
    sigemptyset(&prompt);
    for (int s : kPromptSignals) sigaddset(&prompt, s);
    sigprocmask(SIG_BLOCK, &prompt, &savedMask_);
    waitMask_ = savedMask_;
    for (int s : kPromptSignals) sigdelset(&waitMask_, s);

    struct sigaction note {};
    note.sa_handler = noteSignal;
    sigemptyset(&note.sa_mask);
    note.sa_flags = 0;  // no SA_RESTART: ppoll returns EINTR
    for (size_t i = 0; i < kPromptSignals.size(); ++i) sigaction(kPromptSignals[i], &note, &savedActions_[i]);

    if (tcgetattr(fd_, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
      echoOff_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
  }

  ~QuietTerminal() {
    if (echoOff_) tcsetattr(fd_, TCSAFLUSH, &saved_);
    for (size_t i = 0; i < kPromptSignals.size(); ++i) sigaction(kPromptSignals[i], &savedActions_[i], nullptr);
    // A signal that arrived outside ppoll() is still pending and is delivered
    // here, to the process's own disposition, with the terminal already restored.
    sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
  }

  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

  const sigset_t* waitMask() const { return &waitMask_; }

 private:
  int fd_;
  termios saved_{};
  bool echoOff_ = false;
  sigset_t savedMask_{};
  sigset_t waitMask_{};
  std::array<struct sigaction, kPromptSignals.size()> savedActions_{};
};

bool isStopSignal(int signal) { return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU; }

std::optional<SecretText> askOnTerminal(const std::string& prompt) {
  for (;;) {
    Line answer;
    {
      // Echo goes off before the question appears, so nothing typed in answer is shown.
      QuietTerminal quiet(STDIN_FILENO);
      writeAll(STDERR_FILENO, prompt);
      answer = readLine(STDIN_FILENO, quiet.waitMask());
    }
    writeAll(STDERR_FILENO, "\n");
    if (!answer.interrupted) return std::move(answer.text);
    // The terminal is itself again: let the signal do what it would have
    // done. Ending signals usually end the process here; after a stop and a
    // continue the question is asked again.
    int signal = caughtSignal;
    std::raise(signal);
    if (!isStopSignal(signal)) return std::nullopt;
  }
}

}  // namespace

bool PasswordInput::stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<SecretText> PasswordInput::read(const std::string& prompt) {
  if (!stdinIsTerminal()) return readLine(STDIN_FILENO, nullptr).text;
  return askOnTerminal(prompt);
}

std::optional<SecretText> PasswordInput::readNew(const std::string& prompt, const std::string& again) {
  if (!stdinIsTerminal()) return readLine(STDIN_FILENO, nullptr).text;
  auto first = askOnTerminal(prompt);
  if (!first) return std::nullopt;
  auto second = askOnTerminal(again);
  if (!second || !second->equals(first->view())) return std::nullopt;
  return first;
}

}  // namespace corvane::cli
