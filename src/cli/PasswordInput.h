#pragma once

#include <optional>
#include <string>

#include "platform/SecretText.h"

namespace corvane::cli {

// The master password, read with read(2) straight into wiped storage (no
// stdio buffer, no std::string holds it): the first line of standard input
// (without its line end) when that is not a terminal, otherwise asked for on
// the terminal with echo off. Only that line is consumed from standard input.
class PasswordInput {
 public:
  // nullopt when nothing could be read (end of input, a read error, a line
  // longer than kMaxLength bytes, or a signal that interrupted the prompt
  // without ending the process).
  static std::optional<platform::SecretText> read(const std::string& prompt);
  // On a terminal: asks twice and fails (nullopt) when the answers differ.
  // From standard input: the first line only.
  static std::optional<platform::SecretText> readNew(const std::string& prompt, const std::string& again);
  static bool stdinIsTerminal();

  static constexpr size_t kMaxLength = 64 * 1024;
};

}  // namespace corvane::cli
