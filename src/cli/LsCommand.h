#pragma once

#include "cli/DatabaseCommand.h"

namespace corvane::cli {

// corvane-cli ls [-R] DB: the groups (with a trailing "/") and entries of the
// root, or of the whole tree as paths.
class LsCommand : public DatabaseCommand {
 public:
  std::string name() const override { return "ls"; }
  std::string usage() const override { return "ls [-R] [--keyfile FILE] [--documents DIR] [--remote [--cached]] DB"; }

 protected:
  std::set<std::string> flags() const override { return {"-R"}; }
  int runOn(OpenDatabase& db, const Arguments& args) override;
};

}  // namespace corvane::cli
