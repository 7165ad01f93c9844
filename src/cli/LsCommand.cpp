#include "cli/LsCommand.h"

#include <iostream>

#include "cli/TreeText.h"

namespace corvane::cli {
namespace {

void list(const KdbGroup& group, const std::string& prefix, bool recursive) {
  if (const auto* groups = group.getSubGroups()) {
    for (const auto& g : *groups) {
      std::string path = prefix + displayName(g->getGroupName()) + "/";
      std::cout << path << "\n";
      if (recursive) list(*g, path, true);
    }
  }
  if (const auto* entries = group.getEntries()) {
    for (const auto& e : *entries) std::cout << prefix << displayName(e->getEntryName()) << "\n";
  }
}

}  // namespace

int LsCommand::runOn(OpenDatabase& db, const Arguments& args) {
  list(*db.tree().getRoot(), "", args.has("-R"));
  return std::cout.good() ? kExitOk : kExitFailure;
}

}  // namespace corvane::cli
