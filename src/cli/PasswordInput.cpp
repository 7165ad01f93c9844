#include "cli/PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace corvane::cli {
namespace {

std::optional<std::string> readLine(std::FILE* in) {
  std::string line;
  int c;
  bool any = false;
  while ((c = std::fgetc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Restores the terminal's echo whatever way the prompt ends.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~EchoOff() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

std::optional<std::string> askOnTerminal(const std::string& prompt) {
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  std::optional<std::string> answer;
  {
    EchoOff quiet(STDIN_FILENO);
    answer = readLine(stdin);
  }
  std::fprintf(stderr, "\n");
  return answer;
}

}  // namespace

bool PasswordInput::stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::string> PasswordInput::read(const std::string& prompt) {
  if (!stdinIsTerminal()) return readLine(stdin);
  return askOnTerminal(prompt);
}

std::optional<std::string> PasswordInput::readNew(const std::string& prompt, const std::string& again) {
  if (!stdinIsTerminal()) return readLine(stdin);
  auto first = askOnTerminal(prompt);
  if (!first) return std::nullopt;
  auto second = askOnTerminal(again);
  if (!second || *second != *first) return std::nullopt;
  return first;
}

}  // namespace corvane::cli
