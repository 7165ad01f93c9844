#pragma once

#include "cli/DatabaseCommand.h"

namespace corvane::cli {

// corvane-cli ls [-R] [--wait] DB: the groups (with a trailing "/") and entries
// of the root, or of the whole tree as paths. With --wait the database stays
// open after the listing until a line (or the end) arrives on standard input,
// so the running process can be inspected (what its memory shows while a
// database is open and no value is on screen).
class LsCommand : public DatabaseCommand {
 public:
  std::string name() const override { return "ls"; }
  std::string usage() const override {
    return "ls [-R] [--wait] [--keyfile FILE] [--documents DIR] [--remote [--cached]] DB";
  }

 protected:
  std::set<std::string> flags() const override { return {"-R", "--wait"}; }
  int runOn(OpenDatabase& db, const Arguments& args) override;
};

}  // namespace corvane::cli
