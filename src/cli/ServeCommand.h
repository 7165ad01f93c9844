#pragma once

#include "cli/Command.h"

namespace corvane::cli {

// corvane-cli serve [--port N] [--documents DIR]: runs the Wi-Fi transfer
// server in the foreground on the documents folder until Ctrl-C or SIGTERM.
class ServeCommand : public Command {
 public:
  std::string name() const override { return "serve"; }
  std::string usage() const override { return "serve [--port N] [--documents DIR]"; }
  int run(const std::vector<std::string>& args) override;
};

}  // namespace corvane::cli
