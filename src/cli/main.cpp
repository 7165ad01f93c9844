/*
 * Entry point of the command-line tool: it hardens the process, then passes the remaining
 * arguments to the first command whose name equals the first argument.
 */
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "platform/ProcessHardening.h"

using corvane::cli::Command;

namespace {

void printUsage(const std::vector<std::unique_ptr<Command>>& commands) {
  std::cerr << "usage:\n";
  for (const auto& c : commands) std::cerr << "  corvane-cli " << c->usage() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before any command is built or any argument is read.
  corvane::platform::hardenProcess();
  auto commands = corvane::cli::allCommands();
  if (argc < 2) {
    printUsage(commands);
    return corvane::cli::kExitUsage;
  }
  std::string name = argv[1];
  // Asking for help prints the same usage text as an error does, but exits with success.
  if (name == "-h" || name == "--help" || name == "help") {
    printUsage(commands);
    return corvane::cli::kExitOk;
  }
  for (const auto& c : commands) {
    if (c->name() == name) return c->run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::cerr << "corvane-cli: unknown command \"" << name << "\"\n";
  printUsage(commands);
  return corvane::cli::kExitUsage;
}
