#include "cli/LsCommand.h"

#include <iostream>

#include "cli/TreeText.h"

namespace corvane::cli {
namespace {

void list(const KdbGroup& group, const std::string& prefix, bool recursive) {
  for (const auto& g : group.getSubGroups()) {
    std::string path = prefix + displayName(g->getGroupName()) + "/";
    std::cout << path << "\n";
    if (recursive) list(*g, path, true);
  }
  for (const auto& e : group.getEntries()) std::cout << prefix << displayName(e->getEntryName()) << "\n";
}

}  // namespace

int LsCommand::runOn(OpenDatabase& db, const Arguments& args) {
  list(*db.tree().getRoot(), "", args.has("-R"));
  return std::cout.good() ? kExitOk : kExitFailure;
}

}  // namespace corvane::cli
