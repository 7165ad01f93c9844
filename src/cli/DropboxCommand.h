#pragma once

#include "cli/Command.h"

namespace corvane::cli {

// dropbox link --email E | unlink | status | sync [--documents DIR]
//   link:   logs in with the e-mail and the password read from standard input
//           (another account's bookkeeping is forgotten first);
//   unlink: forgets the token and what was known about the account's files;
//   status: whether an account is linked, the folder and the service;
//   sync:   one pass over the folder, one line per transfer, deletion and
//           conflict; exit status 1 when anything failed.
// The service comes from the settings or the CORVANE_DROPBOX_* environment.
class DropboxCommand : public Command {
 public:
  std::string name() const override { return "dropbox"; }
  std::string usage() const override {
    return "dropbox link --email E | unlink | status | sync [--documents DIR]  (link: password on standard input)";
  }
  int run(const std::vector<std::string>& args) override;
};

}  // namespace corvane::cli
