#pragma once

#include "cli/DatabaseCommand.h"

namespace corvane::cli {

// corvane-cli resave DB: opens the database and saves it back with its own writer.
class ResaveCommand : public DatabaseCommand {
 public:
  std::string name() const override { return "resave"; }
  std::string usage() const override { return "resave [--keyfile FILE] [--documents DIR] DB"; }

 protected:
  int runOn(OpenDatabase& db, const Arguments& args) override;
};

}  // namespace corvane::cli
