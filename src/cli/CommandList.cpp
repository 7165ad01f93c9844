/*
 * Builds the list of the tool's commands; each call makes fresh instances owned by the returned
 * vector, so no command object is shared between calls.
 */
#include "cli/CommandList.h"

// One include and one line per command.
#include "cli/DropboxCommand.h"
#include "cli/DumpCommand.h"
#include "cli/FetchCommand.h"
#include "cli/FilesCommand.h"
#include "cli/ImportCommand.h"
#include "cli/LsCommand.h"
#include "cli/NewCommand.h"
#include "cli/RemoteCommand.h"
#include "cli/ResaveCommand.h"
#include "cli/ServeCommand.h"
#include "cli/ShowCommand.h"

namespace corvane::cli {

std::vector<std::unique_ptr<Command>> allCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  // The push order is the order the usage text shows, so a new command goes where it should appear
  // in that text, and it also needs its include above.
  commands.push_back(std::make_unique<LsCommand>());
  commands.push_back(std::make_unique<ShowCommand>());
  commands.push_back(std::make_unique<DumpCommand>());
  commands.push_back(std::make_unique<NewCommand>());
  commands.push_back(std::make_unique<ResaveCommand>());
  commands.push_back(std::make_unique<FetchCommand>());
  commands.push_back(std::make_unique<ServeCommand>());
  commands.push_back(std::make_unique<FilesCommand>());
  commands.push_back(std::make_unique<ImportCommand>());
  commands.push_back(std::make_unique<RemoteCommand>());
  commands.push_back(std::make_unique<DropboxCommand>());
  return commands;
}

}  // namespace corvane::cli
