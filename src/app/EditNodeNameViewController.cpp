/*
 * Runs the rename form for a single group or entry. Each constructor fills one text field with the
 * current name (empty if there is none) and sets a matching header. doneClicked() writes the text
 * back, stamps the modification and access times with one moment and marks the file manager dirty.
 * Only an entry rename posts the entry-updated notification.
 */
#include "app/EditNodeNameViewController.h"

#include "app/Navigator.h"
#include "app/AppNotifications.h"
#include "core/KdbGroup.h"
#include "files/FileManager.h"
#include "platform/Date.h"
#include "platform/NotificationCenter.h"

namespace corvane {

EditNodeNameViewController::EditNodeNameViewController(Navigator& navigator, KdbGroup& group)
    : FormScreen(kTitle), navigator_(navigator), group_(&group) {
  build(kGroupName, group.getGroupName());
}

EditNodeNameViewController::EditNodeNameViewController(Navigator& navigator, KdbEntry& entry)
    : FormScreen(kTitle), navigator_(navigator), entry_(&entry) {
  build(kEntryName, entry.getEntryName());
}

void EditNodeNameViewController::build(const std::string& header, const std::optional<std::string>& name) {
  name_.setText(name.value_or(std::string()));
  name_.setPlaceholder(header);
  setSections({{header, {&name_}}});
  setFirstEditor(&name_);
}

void EditNodeNameViewController::doneClicked() {
  platform::Date now = platform::Date::now();
  // The constructor that was used sets exactly one of group_ and entry_.
  if (group_) {
    group_->setGroupName(name_.text());
    group_->setLastMod(now);
    group_->setLastAccess(now);
  } else {
    entry_->setEntryName(name_.text());
    entry_->setLastMod(now);
    entry_->setLastAccess(now);
    platform::NotificationCenter::defaultCenter().postNotificationName(kEntryUpdatedNotification);
  }
  // Nothing is saved here; the file is only marked dirty.
  navigator_.fileManager().set_dirty(true);
  finish();
}

}  // namespace corvane
