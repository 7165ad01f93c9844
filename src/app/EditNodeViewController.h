#pragma once

#include <memory>

#include "app/FormScreen.h"
#include "app/SecretField.h"
#include "files/FileManagerOperationDelegate.h"
#include "platform/ui/BusyOverlay.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace corvane {

class FileManagerOperation;
class KdbEntry;
class Navigator;

// Edits an entry's user name, password (typed twice), web address and
// comment, and saves the database at once. When the save fails the screen
// stays with the values typed, the entry keeps them in memory and the
// database stays marked changed.
class EditNodeViewController : public FormScreen, public FileManagerOperationDelegate {
 public:
  static constexpr const char* kFieldsHeader = "Entry Fields";
  static constexpr const char* kCommentHeader = "Comment";
  static constexpr const char* kUserName = "User Name";
  static constexpr const char* kPassword = "Password";
  static constexpr const char* kURL = "URL";
  static constexpr const char* kSavingTitle = "Saving";

  EditNodeViewController(Navigator& navigator, KdbEntry& entry);
  ~EditNodeViewController() override;

  void doneClicked() override;
  void fileOperationSuccess() override;
  void fileOperationFailureWithException(const KdbFailure& failure) override;

 private:
  Navigator& navigator_;
  KdbEntry& entry_;
  platform::TextField userName_, url_;
  SecretField password1_, password2_;
  platform::TextView comment_;
  std::unique_ptr<FileManagerOperation> op_;
  platform::BusyOverlay av_{kSavingTitle};
};

}  // namespace corvane
