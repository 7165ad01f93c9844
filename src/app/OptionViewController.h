#pragma once

#include <memory>

#include "app/SecretField.h"
#include "files/FileManagerOperationDelegate.h"
#include "platform/ui/BusyOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableViewController.h"

namespace corvane {

class FileManagerOperation;
class Navigator;

// Changes the master password of the open database (with the same key file)
// and saves it at once. A read-only database shows disabled fields. When the
// save fails the old password stays in force.
class OptionViewController : public platform::TableViewController, public FileManagerOperationDelegate {
 public:
  static constexpr const char* kTitle = "Change Password";
  static constexpr const char* kNewPassword = "New Master Password";
  static constexpr const char* kRetypePassword = "Retype Master Password";
  static constexpr const char* kReadOnly = "File is readonly";
  static constexpr const char* kApply = "Apply";
  static constexpr const char* kCancel = "Cancel";
  static constexpr const char* kPasswordEmpty = "Password cannot be empty";
  static constexpr const char* kPasswordChanged = "Password changed successfully";
  static constexpr const char* kSavingTitle = "Saving";

  explicit OptionViewController(Navigator& navigator);
  ~OptionViewController() override;

  void loadView() override;

  size_t numberOfRows(platform::TableView&, size_t) override { return 2; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;

  void okClicked();
  void cancelClicked();
  void fileOperationSuccess() override;
  void fileOperationFailureWithException(const KdbFailure& failure) override;

 private:
  Navigator& navigator_;
  SecretField password1_, password2_;
  platform::Button apply_{kApply}, cancel_{kCancel};
  std::unique_ptr<FileManagerOperation> op_;
  platform::BusyOverlay av_{kSavingTitle};
};

}  // namespace corvane
