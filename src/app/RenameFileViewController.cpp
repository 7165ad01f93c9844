/*
 * Edits a file's name in one text field. OK checks the new name, renames the file in the data
 * folder and then in file sync, and closes by notification. Cancel closes without changes.
 */
#include "app/RenameFileViewController.h"

#include "app/AppNotifications.h"
#include "app/CorvaneAppDelegate.h"
#include "app/FileNameMessage.h"
#include "files/FileManager.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewCell.h"

namespace corvane {
namespace {

// Compares bytes at the end, and a suffix longer than the text never matches.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

RenameFileViewController::RenameFileViewController(CorvaneAppDelegate& app, std::string filename)
    : TableViewController(platform::TableView::Style::Grouped), app_(app), filename_(std::move(filename)) {
  setTitle(kTitle);
  navigationItem().setLeftBarButtonItem(
      std::make_shared<platform::BarButtonItem>(platform::BarButtonItem::SystemItem::Cancel, [this] { cancelClicked(); }));
  navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>("OK", [this] { okClicked(); }));
  field_.setText(filename_);
  field_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  field_.setAutocorrection(false);
  // With this controller as delegate, the field's Return key reaches shouldReturn and so acts as
  // OK.
  field_.setDelegate(this);
}

void RenameFileViewController::viewDidAppear(bool) { field_.becomeFirstResponder(); }

std::shared_ptr<platform::TableViewCell> RenameFileViewController::cellForRow(platform::TableView&, platform::IndexPath) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setEditor(&field_);
  return cell;
}

bool RenameFileViewController::shouldReturn(platform::TextField&) {
  okClicked();
  return true;
}

std::string RenameFileViewController::newName(const std::string& oldName, const std::string& typed) {
  // Example: old "a.kdbx" with typed "b" gives "b.kdbx", and old "a.kdb" with typed "b.kdbx" gives
  // "b.kdbx.kdb". An old name with neither extension keeps the typed text as it is.
  if (endsWith(oldName, ".kdb") && !endsWith(typed, ".kdb")) return typed + ".kdb";
  if (endsWith(oldName, ".kdbx") && !endsWith(typed, ".kdbx")) return typed + ".kdbx";
  return typed;
}

void RenameFileViewController::showAlert(const std::string& title, const std::string& message) {
  auto alert = std::make_shared<platform::AlertView>(title, message, nullptr, "OK");
  alert->show();
}

void RenameFileViewController::okClicked() {
  // An empty field or an unchanged name closes as OK without renaming anything.
  if (field_.text().empty()) return close();
  std::string name = newName(filename_, field_.text());
  if (name == filename_) return close();
  if (std::string problem = FileNameMessage::forName(name); !problem.empty())
    return showAlert(FileNameMessage::kTitle, problem);
  // The name must be free in the data folder. An existing file is reported and the dialog stays
  // open.
  if (platform::FileSystem::fileExistsAtPath(app_.fileManager().dataDir() + "/" + name)) return showAlert("", kExists);
  try {
    app_.fileManager().renameFile(filename_, name);
  } catch (const NamedException& failure) {
    platform::logf("cannot rename %s: %s", filename_.c_str(), failure.what());
    // A failed rename is logged and shown with its reason, and file sync is left untouched.
    return showAlert("", std::string(kCannotRename) + " (" + failure.reason() + ")");
  }
  // File sync is renamed only after the local rename succeeded.
  app_.fileSync().renameFile(filename_, name);
  close();
}

void RenameFileViewController::close() {
  // The OK notification carries this controller as its object, while Cancel's carries none.
  platform::NotificationCenter::defaultCenter().postNotificationName(kDismissModalViewOKNotification,
                                                                     static_cast<platform::ViewController*>(this));
}

void RenameFileViewController::cancelClicked() {
  platform::NotificationCenter::defaultCenter().postNotificationName(kDismissModalViewCancelNotification);
}

}  // namespace corvane
