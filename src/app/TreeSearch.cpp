/*
 * Checks whether a pointer kept by a screen still names an entry or group of the open tree, by a
 * recursive depth-first walk from the root that compares addresses.
 */
#include "app/TreeSearch.h"

#include "core/KdbTree.h"

namespace corvane {
namespace {

bool hasEntry(const KdbGroup& group, const KdbEntry* entry) {
  for (const auto& e : group.getEntries())
    if (e.get() == entry) return true;
  for (const auto& g : group.getSubGroups())
    if (hasEntry(*g, entry)) return true;
  return false;
}

bool hasGroup(const KdbGroup& group, const KdbGroup* wanted) {
  if (&group == wanted) return true;
  for (const auto& g : group.getSubGroups())
    if (hasGroup(*g, wanted)) return true;
  return false;
}

}  // namespace

bool TreeSearch::containsEntry(const KdbTree& tree, const KdbEntry* entry) {
  const KdbGroup* root = tree.getRoot();
  // A null pointer or a tree without a root gives false before any walk; otherwise each call may
  // visit the whole tree.
  return entry && root && hasEntry(*root, entry);
}

bool TreeSearch::containsGroup(const KdbTree& tree, const KdbGroup* group) {
  const KdbGroup* root = tree.getRoot();
  return group && root && hasGroup(*root, group);
}

}  // namespace corvane
