#include "cli/LsCommand.h"

#include <unistd.h>

#include <cerrno>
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

// Reads standard input up to the end of a line with read(2), one byte at a
// time: no buffer holds anything beyond it.
void waitForLine() {
  char byte = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == '\n') return;
  }
}

}  // namespace

int LsCommand::runOn(OpenDatabase& db, const Arguments& args) {
  list(*db.tree().getRoot(), "", args.has("-R"));
  std::cout.flush();
  if (args.has("--wait")) waitForLine();
  return std::cout.good() ? kExitOk : kExitFailure;
}

}  // namespace corvane::cli
