/*
 * Text helpers for the command-line tools: UTC date formatting, display of names, and lookup of an
 * entry by path through the group tree.
 */
#include "cli/TreeText.h"

#include <cstdio>

namespace corvane::cli {

std::string isoDate(platform::Date date) {
  platform::DateComponents c = platform::utcComponents(date);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(c.year), c.month, c.day,
                c.hour, c.minute, c.second);
  return text;
}

std::string displayName(const std::optional<std::string>& name) { return name ? *name : std::string(); }

const KdbEntry* findEntry(const KdbGroup& group, const std::string& path) {
  for (const auto& e : group.getEntries()) {
    if (displayName(e->getEntryName()) == path) return e.get();
  }
  for (const auto& g : group.getSubGroups()) {
    std::string prefix = displayName(g->getGroupName()) + "/";
    // Subgroups whose name plus "/" does not prefix the path are skipped. A failed search below
    // one matching group goes on to the next, since both a group "a/b" and a group "a" may match
    // "a/b/Login".
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    if (const KdbEntry* found = findEntry(*g, path.substr(prefix.size()))) return found;
  }
  return nullptr;
}

}  // namespace corvane::cli
