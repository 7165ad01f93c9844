#pragma once

#include "cli/Command.h"

namespace corvane::cli {

// corvane-cli new DB: a new database exactly as the file manager creates one.
// An existing file is never replaced.
class NewCommand : public Command {
 public:
  std::string name() const override { return "new"; }
  std::string usage() const override { return "new [--keyfile FILE] DB"; }
  int run(const std::vector<std::string>& args) override;
};

}  // namespace corvane::cli
