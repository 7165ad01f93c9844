#pragma once

#include "cli/Command.h"

namespace corvane::cli {

// corvane-cli import [--documents DIR] FILE...: copies database files into
// the documents folder under their own names (the hand-over path): each copy
// replaces a file of that name whole, the sources stay where they are.
class ImportCommand : public Command {
 public:
  std::string name() const override { return "import"; }
  std::string usage() const override { return "import [--documents DIR] FILE..."; }
  int run(const std::vector<std::string>& args) override;
};

}  // namespace corvane::cli
