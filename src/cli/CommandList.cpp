#include "cli/CommandList.h"

// One include and one line per command.

namespace corvane::cli {

std::vector<std::unique_ptr<Command>> allCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  return commands;
}

}  // namespace corvane::cli
