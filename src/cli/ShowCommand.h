#pragma once

#include "cli/DatabaseCommand.h"

namespace corvane::cli {

// corvane-cli show DB PATH: one entry's fields; the password only with --show-password.
class ShowCommand : public DatabaseCommand {
 public:
  std::string name() const override { return "show"; }
  std::string usage() const override { return "show [--show-password] [--keyfile FILE] [--documents DIR] [--remote [--cached]] DB PATH"; }

 protected:
  std::set<std::string> flags() const override { return {"--show-password"}; }
  size_t extraPositional() const override { return 1; }
  int runOn(OpenDatabase& db, const Arguments& args) override;
};

}  // namespace corvane::cli
