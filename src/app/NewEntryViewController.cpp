/*
 * Form that adds a new entry to a given group of the open tree. On Done it checks that both
 * password fields match. It then has the tree create an entry, fills it from the fields and stamps
 * it, and moves it into the parent group. Finally it marks the file manager dirty and posts the
 * entry-updated notification before closing.
 */
#include "app/NewEntryViewController.h"

#include "app/Alerts.h"
#include "app/Navigator.h"
#include "app/NewGroupViewController.h"
#include "app/AppNotifications.h"
#include "core/KdbTree.h"
#include "files/FileManager.h"
#include "platform/Date.h"
#include "platform/NotificationCenter.h"

namespace corvane {

NewEntryViewController::NewEntryViewController(Navigator& navigator, KdbTree& tree, KdbGroup& parent)
    : FormScreen(kTitle), navigator_(navigator), tree_(tree), parent_(parent) {
  entryName_.setPlaceholder(kEntryName);
  userName_.setPlaceholder(kUserName);
  password1_.setPlaceholder(kPassword);
  password2_.setPlaceholder(kRepeatPassword);
  url_.setPlaceholder(kURL);
  url_.setKeyboardType(platform::TextField::KeyboardType::URL);
  url_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  setSections({{kFieldsHeader, {&entryName_, &userName_, &password1_, &password2_, &url_}}, {kCommentHeader, {&comment_}}});
  setFirstEditor(&entryName_);
}

void NewEntryViewController::doneClicked() {
  // On a mismatch the error is shown and the form stays open, so nothing is created.
  if (!password1_.text().equals(password2_.text().view())) {
    Alerts::showError(Alerts::kPasswordsDontMatch);
    return;
  }
  // The tree creates the entry, but this unique_ptr owns it until addEntry takes it below.
  std::unique_ptr<KdbEntry> entry = tree_.createEntry(parent_);
  // KDBX entries get icon 3; KDB 1 entries keep the image the tree gave them.
  if (tree_.format() != KdbFormat::Kdb1) entry->setImage(NewGroupViewController::kKdbxNewIcon);
  entry->setEntryName(entryName_.text());
  entry->setUserName(userName_.text());
  entry->setPassword(password1_.text());
  entry->setURL(url_.text());
  entry->setComments(comment_.text());
  // One time value is used for all three stamps, so modification, access and creation times are
  // exactly equal.
  platform::Date now = platform::Date::now();
  entry->setExpiry(std::nullopt);
  entry->setLastMod(now);
  entry->setLastAccess(now);
  entry->setCreation(now);
  parent_.addEntry(std::move(entry));
  // Only the dirty flag is set here; nothing is written to disk by this form.
  navigator_.fileManager().set_dirty(true);
  platform::NotificationCenter::defaultCenter().postNotificationName(kEntryUpdatedNotification);
  finish();
}

}  // namespace corvane
