#pragma once

#include "cli/Arguments.h"
#include "cli/Command.h"

namespace corvane::cli {

// corvane-cli new DB: a new database exactly as the file manager creates one.
// An existing file is never replaced. With --documents DIR, DB is a bare name
// in that folder and the file manager creates it (the catalogue learns of it).
class NewCommand : public Command {
 public:
  std::string name() const override { return "new"; }
  // Creates a KDBX database instead of a KDB 1.x one.
  static constexpr const char* kKdbxFlag = "--kdbx";
  // KDBX 4: Argon2id, 64 MiB, 2 lanes, iterations for about a second on this machine.
  static constexpr const char* kKdbx4Flag = "--kdbx4";

  std::string usage() const override { return "new [--kdbx | --kdbx4] [--keyfile FILE] [--documents DIR] DB"; }
  int run(const std::vector<std::string>& args) override;

 private:
  int createInDocuments(const std::string& documents, const std::string& name, const Arguments& args);
};

}  // namespace corvane::cli
