#pragma once

#include <string>
#include <vector>

namespace corvane::cli {

// Exit statuses of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// One command of corvane-cli, with its own usage text.
class Command {
 public:
  virtual ~Command() = default;
  virtual std::string name() const = 0;
  // One line: the command's arguments, e.g. "ls [-R] DB".
  virtual std::string usage() const = 0;
  // args: the words after the command's name. Returns the exit status.
  virtual int run(const std::vector<std::string>& args) = 0;
};

}  // namespace corvane::cli
