#pragma once

#include "cli/Command.h"

namespace corvane::cli {

// corvane-cli remote add NAME URL [--user U] [--domain D] | remote ls |
// remote rm NAME, each with [--documents DIR]: the table of remote files that
// the database commands open with --remote NAME.
class RemoteCommand : public Command {
 public:
  std::string name() const override { return "remote"; }
  std::string usage() const override {
    return "remote add NAME URL [--user U] [--domain D] [--documents DIR] | remote ls | remote rm NAME";
  }
  int run(const std::vector<std::string>& args) override;
};

}  // namespace corvane::cli
