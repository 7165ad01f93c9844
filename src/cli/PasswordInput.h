#pragma once

#include <optional>
#include <string>

namespace corvane::cli {

// The master password: the first line of standard input (without its line
// end) when that is not a terminal, otherwise asked for on the terminal without echo.
class PasswordInput {
 public:
  // nullopt when nothing could be read (end of input, no terminal).
  static std::optional<std::string> read(const std::string& prompt);
  // On a terminal: asks twice and fails (nullopt) when the answers differ.
  // From standard input: the first line only.
  static std::optional<std::string> readNew(const std::string& prompt, const std::string& again);
  static bool stdinIsTerminal();
};

}  // namespace corvane::cli
