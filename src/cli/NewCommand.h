#pragma once

#include "cli/Command.h"

namespace corvane::cli {

// corvane-cli new DB: a new database exactly as the file manager creates one.
// An existing file is never replaced.
class NewCommand : public Command {
 public:
  std::string name() const override { return "new"; }
  // Creates a KDBX database instead of a KDB 1.x one.
  static constexpr const char* kKdbxFlag = "--kdbx";

  std::string usage() const override { return "new [--kdbx] [--keyfile FILE] DB"; }
  int run(const std::vector<std::string>& args) override;
};

}  // namespace corvane::cli
