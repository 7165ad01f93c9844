/*
 * Form that adds a named subgroup to a given group. It rejects the reserved name, then has the
 * tree create and fill the group, adds it to the parent and marks the file manager dirty.
 */
#include "app/NewGroupViewController.h"

#include "app/Alerts.h"
#include "app/Navigator.h"
#include "core/KdbTree.h"
#include "files/FileManager.h"
#include "platform/Date.h"

namespace corvane {

NewGroupViewController::NewGroupViewController(Navigator& navigator, KdbTree& tree, KdbGroup& parent)
    : FormScreen(kTitle), navigator_(navigator), tree_(tree), parent_(parent) {
  name_.setPlaceholder(kGroupName);
  setSections({{kGroupName, {&name_}}});
  setFirstEditor(&name_);
}

void NewGroupViewController::doneClicked() {
  // The comparison is exact, so "backup" or "Backup " are accepted.
  if (name_.text() == kReservedName) {
    Alerts::showError(kNameIsReserved);
    return;
  }
  std::unique_ptr<KdbGroup> group = tree_.createGroup(parent_);
  if (tree_.format() != KdbFormat::Kdb1) group->setImage(kKdbxNewIcon);
  group->setGroupName(name_.text());
  platform::Date now = platform::Date::now();
  group->setExpiry(std::nullopt);
  group->setLastMod(now);
  group->setLastAccess(now);
  group->setCreation(now);
  // Ownership of the new group passes to the parent here.
  parent_.addSubGroup(std::move(group));
  navigator_.fileManager().set_dirty(true);
  finish();
}

}  // namespace corvane
