/*
 * Fills a tree with entries whose texts come from their index, starting a new group below the root
 * at every hundredth entry.
 */
#include "GeneratedEntries.h"

#include <string>

#include "core/KdbEntry.h"
#include "core/KdbGroup.h"
#include "platform/SecretText.h"

namespace corvane::bench {

namespace {
constexpr int kEntriesPerGroup = 100;
}  // namespace

void addGeneratedEntries(KdbTree& tree, int entries) {
  KdbGroup& root = *tree.getRoot();
  KdbGroup* group = nullptr;
  for (int i = 0; i < entries; ++i) {
    // Index 0 always opens a group, so group is set before it is used; 250 entries give Groups 0
    // and 1 with 100 each and Group 2 with 50.
    if (i % kEntriesPerGroup == 0) {
      auto g = tree.createGroup(root);
      g->setGroupName("Group " + std::to_string(i / kEntriesPerGroup));
      group = g.get();
      root.addSubGroup(std::move(g));
    }
    auto e = tree.createEntry(*group);
    e->setEntryName("Entry " + std::to_string(i));
    e->setUserName("user" + std::to_string(i) + "@example.org");
    e->setPassword(platform::SecretText("pw-" + std::to_string(i * 7919) + "-Zx!"));
    e->setURL("https://site" + std::to_string(i) + ".example.org/login");
    e->setComments("Notes of entry " + std::to_string(i));
    group->addEntry(std::move(e));
  }
}

}  // namespace corvane::bench
