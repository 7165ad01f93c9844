#pragma once

#include "cli/Command.h"

namespace corvane::cli {

// fetch URL OUT [--user U] [--password P] [--domain D]: one synchronous GET
// into OUT.tmp, moved over OUT only when the server answered 200. Prints the
// final status code (0 when no response arrived).
class FetchCommand : public Command {
 public:
  std::string name() const override { return "fetch"; }
  std::string usage() const override { return "fetch URL OUT [--user U] [--password P] [--domain D]"; }
  int run(const std::vector<std::string>& args) override;
};

}  // namespace corvane::cli
