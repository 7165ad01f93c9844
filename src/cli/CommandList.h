#pragma once

#include <memory>
#include <vector>

#include "cli/Command.h"

namespace corvane::cli {

// Every command of the tool, in the order the usage text lists them.
std::vector<std::unique_ptr<Command>> allCommands();

}  // namespace corvane::cli
