/*
 * Runs the entry editor. The constructor fills the user name, two password copies, URL and comment
 * from the entry. doneClicked() writes them back, stamps the times, marks the file dirty and
 * starts a save through a FileManagerOperation made on first use. The operation reports through
 * fileOperationSuccess(), which posts the entry-updated notification and closes the screen, or
 * through fileOperationFailureWithException(), which logs, alerts and leaves the screen open.
 */
#include "app/EditNodeViewController.h"

#include "app/Alerts.h"
#include "app/Navigator.h"
#include "app/OperationDelegateHandle.h"
#include "app/AppNotifications.h"
#include "core/KdbEntry.h"
#include "core/KdbFailures.h"
#include "files/FileManager.h"
#include "files/FileManagerOperation.h"
#include "platform/Date.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace corvane {

EditNodeViewController::EditNodeViewController(Navigator& navigator, KdbEntry& entry)
    : FormScreen(entry.getEntryName().value_or(std::string())), navigator_(navigator), entry_(entry) {
  platform::log("EditNodeViewController");
  userName_.setPlaceholder(kUserName);
  userName_.setText(entry.getUserName().value_or(std::string()));
  password1_.setPlaceholder(kPassword);
  password1_.setText(entry.getPassword());
  password2_.setPlaceholder(kPassword);
  password2_.setText(entry.getPassword());
  url_.setPlaceholder(kURL);
  url_.setText(entry.getURL().value_or(std::string()));
  url_.setKeyboardType(platform::TextField::KeyboardType::URL);
  url_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  comment_.setText(entry.getComments().value_or(std::string()));
  setSections({{kFieldsHeader, {&userName_, &password1_, &password2_, &url_}}, {kCommentHeader, {&comment_}}});
  setFirstEditor(&userName_);
}

EditNodeViewController::~EditNodeViewController() = default;

void EditNodeViewController::doneClicked() {
  // A second Done while a save runs does nothing.
  if (op_ && op_->isRunning()) return;
  // The entry is changed only when both password copies match; on a mismatch nothing is written.
  if (!password1_.text().equals(password2_.text().view())) {
    Alerts::showError(Alerts::kPasswordsDontMatch);
    return;
  }
  entry_.setUserName(userName_.text());
  entry_.setPassword(password1_.text());
  entry_.setURL(url_.text());
  entry_.setComments(comment_.text());
  platform::Date now = platform::Date::now();
  entry_.setLastMod(now);
  entry_.setLastAccess(now);
  navigator_.fileManager().set_dirty(true);
  // The same operation is reused for every later save from this screen.
  if (!op_) op_ = std::make_unique<FileManagerOperation>(navigator_.sharedFileManager(), operationDelegateHandle(*this));
  av_.show();
  op_->save();
}

void EditNodeViewController::fileOperationSuccess() {
  av_.dismiss();
  // Listeners hear of the change only once the save has succeeded.
  platform::NotificationCenter::defaultCenter().postNotificationName(kEntryUpdatedNotification);
  finish();
}

void EditNodeViewController::fileOperationFailureWithException(const KdbFailure& failure) {
  av_.dismiss();
  // Only the failure's name and reason go to the log; the user sees a fixed error message.
  platform::logf("save failed: %s %s", failure.name().c_str(), failure.reason().c_str());
  Alerts::showError(Alerts::kErrorSavingFile);
}

}  // namespace corvane
