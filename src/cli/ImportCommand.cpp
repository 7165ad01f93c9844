/*
 * Imports each positional file into a documents folder through its file manager and prints the
 * name it was imported as. A failure on one file is reported, and the remaining files are still
 * tried.
 */
#include "cli/ImportCommand.h"

#include <iostream>

#include "cli/Arguments.h"
#include "cli/DocumentsFolder.h"
#include "core/KdbFailures.h"
#include "files/FileManager.h"

namespace corvane::cli {

int ImportCommand::run(const std::vector<std::string>& words) {
  Arguments args(words, {}, {"--documents"});
  if (!args.ok() || args.positional().empty()) {
    std::cerr << "corvane-cli: " << (args.ok() ? "no file to import" : args.error()) << "\nusage: corvane-cli "
              << usage() << "\n";
    return kExitUsage;
  }
  DocumentsFolder folder(args.value("--documents"));
  int status = kExitOk;
  for (const auto& source : args.positional()) {
    try {
      std::cout << "imported " << folder.manager().importFile(source) << "\n";
    } catch (const KdbFailure& e) {
      std::cerr << "corvane-cli: cannot import " << source << ": " << e.name() << ": " << e.reason() << "\n";
      // A single failed source makes the whole command end with the failure status, even when
      // later sources import.
      status = kExitFailure;
    }
  }
  return status;
}

}  // namespace corvane::cli
