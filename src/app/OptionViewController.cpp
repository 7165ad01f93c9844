/*
 * Changes the open database's master password through a background FileManagerOperation. The
 * operation reports back through the delegate callbacks on this screen. Editability is read from
 * the navigator: read-only databases get disabled fields and Apply button, and okClicked checks
 * again. Apply validates both fields and starts changeMasterKey with the current key file, under a
 * busy overlay. The success and failure callbacks dismiss the overlay.
 */
#include "app/OptionViewController.h"

#include "app/Alerts.h"
#include "app/Navigator.h"
#include "app/OperationDelegateHandle.h"
#include "core/KdbFailures.h"
#include "files/FileManager.h"
#include "files/FileManagerOperation.h"
#include "platform/Log.h"

namespace corvane {

OptionViewController::OptionViewController(Navigator& navigator)
    : TableViewController(platform::TableView::Style::Grouped), navigator_(navigator) {
  setTitle(kTitle);
  // Read once at construction, so the disabled state reflects the database open when the screen
  // was built.
  bool editable = navigator_.isEditable();
  password1_.setPlaceholder(editable ? kNewPassword : kReadOnly);
  password2_.setPlaceholder(editable ? kRetypePassword : kReadOnly);
  for (SecretField* field : {&password1_, &password2_}) {
    field->setClearsOnBeginEditing(true);
    field->setEnabled(editable);
  }
  password1_.setReturnKey("Next", [this] { password2_.becomeFirstResponder(); });
  password2_.setReturnKey("Done", [this] { okClicked(); });
  apply_.setEnabled(editable);
  apply_.setAction([this] { okClicked(); });
  cancel_.setAction([this] { cancelClicked(); });
}

OptionViewController::~OptionViewController() = default;

void OptionViewController::loadView() {
  TableViewController::loadView();
  addSubview(apply_);
  addSubview(cancel_);
}

std::shared_ptr<platform::TableViewCell> OptionViewController::cellForRow(platform::TableView&, platform::IndexPath p) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setEditor(p.row == 0 ? &password1_ : &password2_);
  return cell;
}

void OptionViewController::okClicked() {
  // Ignored on a read-only database or while a previous change is still running.
  if (!navigator_.isEditable() || (op_ && op_->isRunning())) return;
  if (password1_.text().empty()) {
    Alerts::showError(kPasswordEmpty);
    return;
  }
  if (!password1_.text().equals(password2_.text().view())) {
    Alerts::showError(Alerts::kPasswordsDontMatch);
    return;
  }
  FileManager& files = navigator_.fileManager();
  // Created on first use and reused afterwards; the delegate handle is weak, and building it needs
  // this screen to be owned by a shared_ptr.
  if (!op_) op_ = std::make_unique<FileManagerOperation>(navigator_.sharedFileManager(), operationDelegateHandle(*this));
  // clone gives the operation its own copy of the secret.
  op_->set_password(password1_.text().clone());
  // The key file stays the one the database was opened with.
  op_->set_keyFile(files.keyFile());
  password1_.resignFirstResponder();
  password2_.resignFirstResponder();
  // The overlay is shown before the operation starts, so it is up even if the callback comes
  // quickly.
  av_.show();
  op_->changeMasterKey();
}

void OptionViewController::cancelClicked() {
  password1_.clear();
  password2_.clear();
  password1_.resignFirstResponder();
  password2_.resignFirstResponder();
}

void OptionViewController::fileOperationSuccess() {
  av_.dismiss();
  password1_.clear();
  password2_.clear();
  // The success message is shown through the same error alert helper.
  Alerts::showError(kPasswordChanged);
}

void OptionViewController::fileOperationFailureWithException(const KdbFailure& failure) {
  av_.dismiss();
  platform::logf("password change failed: %s %s", failure.name().c_str(), failure.reason().c_str());
  // On failure the typed fields are left as they are.
  Alerts::showError(Alerts::kErrorSavingFile);
}

}  // namespace corvane
