/*
 * Builds and inspects KDB 1.x trees. New groups and entries get creation, modification and access
 * times set to one instant, with no expiry. The recycle bin is recognised by name alone, and
 * newTree assembles the starting root with its single child group.
 */
#include "core/kdb3/Kdb3Tree.h"

#include "platform/Date.h"

namespace corvane {
namespace {

template <typename T>
void stampNow(T& item) {
  platform::Date now = platform::Date::now();
  item.setCreation(now);
  item.setLastMod(now);
  item.setLastAccess(now);
  item.setExpiry(std::nullopt);
}

}  // namespace

// A group without a name is never the bin, and the name match is exact.
bool Kdb3Tree::isRecycleBin(const KdbGroup* group) const {
  if (group == nullptr) return false;
  const auto& name = group->getGroupName();
  return name && *name == kRecycleBinName;
}

std::unique_ptr<KdbGroup> Kdb3Tree::createGroup(KdbGroup&) {
  // Identifiers are given when the tree is written.
  auto group = std::make_unique<Kdb3Group>();
  stampNow(*group);
  return group;
}

std::unique_ptr<KdbEntry> Kdb3Tree::createEntry(KdbGroup&) {
  auto entry = Kdb3Entry::initWithNewUUID();
  stampNow(*entry);
  return entry;
}

std::unique_ptr<Kdb3Tree> Kdb3Tree::newTree() {
  auto tree = std::make_unique<Kdb3Tree>();
  auto root = std::make_unique<Kdb3Group>();
  root->setGroupName(std::string(kNewRootName));
  auto internet = std::make_unique<Kdb3Group>();
  internet->setGroupName(std::string(kNewGroupName));
  root->addSubGroup(std::move(internet));
  tree->setRoot(std::move(root));
  return tree;
}

}  // namespace corvane
