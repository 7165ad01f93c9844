/*
 * Runs the new-database form as a grouped table. Section 0 holds the name and both password
 * fields; section 1 holds the Dropbox and KDBX switches. Done checks the passwords, the file name
 * and whether the file already exists. An existing file routes through an overwrite alert whose
 * answer arrives later in didDismissWithButtonIndex; both paths end in create. create writes a KDB
 * 3 or KDBX 4 file through the file manager, records the Dropbox choice in the saved file list,
 * wipes the password fields and posts the dismiss notification.
 */
#include "app/NewLocalFileViewController.h"

#include "app/AppNotifications.h"
#include "app/CorvaneAppDelegate.h"
#include "app/FileNameMessage.h"
#include "files/FileManager.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretText.h"
#include "platform/ui/TableViewCell.h"

namespace corvane {

NewLocalFileViewController::NewLocalFileViewController(CorvaneAppDelegate& app)
    : TableViewController(platform::TableView::Style::Grouped), app_(app) {
  setTitle(kTitle);
  navigationItem().setLeftBarButtonItem(
      std::make_shared<platform::BarButtonItem>(platform::BarButtonItem::SystemItem::Cancel, [this] { cancelClicked(); }));
  navigationItem().setRightBarButtonItem(
      std::make_shared<platform::BarButtonItem>(platform::BarButtonItem::SystemItem::Done, [this] { doneClicked(); }));
  name_.setPlaceholder(kFileName);
  name_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  name_.setAutocorrection(false);
  password_.setPlaceholder(kPassword);
  password_.setSecureTextEntry(true);
  retype_.setPlaceholder(kRetypePassword);
  retype_.setSecureTextEntry(true);
  // Sync linked at open time decides both: when not linked the switch is off, cannot be turned on,
  // and its cell is dimmed.
  bool linked = app_.fileSync().isLinked();
  useDropbox_.setEnabled(linked);
  useDropbox_.setOn(linked);
}

void NewLocalFileViewController::viewDidAppear(bool) { name_.becomeFirstResponder(); }

std::shared_ptr<platform::TableViewCell> NewLocalFileViewController::cellForRow(platform::TableView&,
                                                                                platform::IndexPath indexPath) {
  auto cell = std::make_shared<platform::TableViewCell>();
  if (indexPath.section == 0) {
    // Row indices 0 to 2 index these arrays directly, which relies on numberOfRows giving 3 for
    // section 0.
    platform::TextField* fields[] = {&name_, &password_, &retype_};
    const char* labels[] = {kFileName, kPassword, kRetypePassword};
    cell->setText(labels[indexPath.row]);
    cell->setEditor(fields[indexPath.row]);
    return cell;
  }
  // Section 1: row 0 is the Dropbox switch, row 1 the KDBX format switch.
  cell->setText(indexPath.row == 0 ? kUseDropbox : kKdbx);
  cell->setAccessoryView(indexPath.row == 0 ? &useDropbox_ : &kdbx_);
  cell->setDimmed(indexPath.row == 0 && !useDropbox_.isEnabled());
  return cell;
}

std::string NewLocalFileViewController::fileName() const {
  // The extension follows the switch: "work" gives "work.kdbx" when KDBX is on and "work.kdb"
  // otherwise, and the name check and existence test see this full name.
  return name_.text() + (kdbx_.isOn() ? ".kdbx" : ".kdb");
}

void NewLocalFileViewController::showAlert(const std::string& title, const std::string& message) {
  // With no delegate, dismissing this alert never reaches didDismissWithButtonIndex.
  auto alert = std::make_shared<platform::AlertView>(title, message, nullptr, "OK");
  alert->show();
}

void NewLocalFileViewController::doneClicked() {
  // Checks run in order (empty password, mismatch, bad name, existing file), and each stops at the
  // first alert.
  if (password_.text().empty()) return showAlert("", kEmptyPassword);
  if (password_.text() != retype_.text()) return showAlert("", kPasswordsDiffer);
  std::string name = fileName();
  // An empty message means the name is acceptable.
  if (std::string problem = FileNameMessage::forName(name); !problem.empty())
    return showAlert(FileNameMessage::kTitle, problem);
  if (platform::FileSystem::fileExistsAtPath(app_.fileManager().dataDir() + "/" + name)) {
    // The name is kept because the overwrite answer comes later, through the delegate callback.
    pendingName_ = name;
    overwriteAlert_ = std::make_shared<platform::AlertView>("", kOverwrite, this, "Cancel", std::vector<std::string>{"OK"});
    overwriteAlert_->show();
    return;
  }
  create(name, false);
}

void NewLocalFileViewController::didDismissWithButtonIndex(platform::AlertView& alert, size_t index) {
  if (&alert != overwriteAlert_.get()) return;
  // The handle is dropped first, so a later alert is not mistaken for this one.
  overwriteAlert_.reset();
  // Button index 1 is taken as OK; any other answer creates nothing.
  if (index == 1) create(pendingName_, true);
}

void NewLocalFileViewController::create(const std::string& name, bool overwrite) {
  FileManager& files = app_.fileManager();
  platform::SecretText password(password_.text());
  try {
    if (kdbx_.isOn())
      files.newKdbx4File(name, password, std::nullopt, overwrite);
    else
      files.newKdb3File(name, password, std::nullopt, overwrite);
    // The file's record in the saved file list is looked up by name so the Dropbox choice can be
    // stored and written out.
    std::shared_ptr<KFile> record = files._kfiles().objectForKey(name, true);
    record->isDropbox = useDropbox_.isOn();
    files._kfiles().save();
  } catch (const NamedException& failure) {
    platform::logf("cannot create %s: %s", name.c_str(), failure.what());
    showAlert("", kCreationFailed);
  }
  // After either outcome the typed passwords are wiped and the OK dismissal is posted with this
  // screen as its object.
  clearPasswords();
  platform::NotificationCenter::defaultCenter().postNotificationName(kDismissModalViewOKNotification,
                                                                     static_cast<platform::ViewController*>(this));
}

void NewLocalFileViewController::cancelClicked() {
  clearPasswords();
  // Cancel also wipes the passwords, but posts the cancel notification without an object.
  platform::NotificationCenter::defaultCenter().postNotificationName(kDismissModalViewCancelNotification);
}

void NewLocalFileViewController::clearPasswords() {
  password_.setText({});
  retype_.setText({});
}

}  // namespace corvane
