/*
 * Declares the new-file form, a grouped table screen that is also the delegate of the overwrite
 * alert it raises. doneClicked and cancelClicked are public so the navigation bar buttons, or
 * other code, can trigger them.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

namespace corvane {

class CorvaneAppDelegate;

// The new-file form: a name, the master password twice, whether the file
// belongs to the Dropbox folder, and its format (KDB 1.0 by default, or KDBX).
// Closes by posting "DismissModalViewOK" or "DismissModalViewCancel".
class NewLocalFileViewController : public platform::TableViewController,
                                   public platform::AlertViewDelegate {
 public:
  static constexpr char kTitle[] = "New File";
  static constexpr char kFileName[] = "File Name";
  static constexpr char kPassword[] = "Password";
  static constexpr char kRetypePassword[] = "Retype Password";
  static constexpr char kUseDropbox[] = "Use Dropbox";
  static constexpr char kKdbx[] = "KDBX Format";
  static constexpr char kEmptyPassword[] = "Password cannot be empty";
  static constexpr char kPasswordsDiffer[] = "Passwords don't match";
  static constexpr char kOverwrite[] = "File already exsits. Do you want to overwrite it?";
  static constexpr char kCreationFailed[] = "Error creating new file";

  explicit NewLocalFileViewController(CorvaneAppDelegate& app);

  // Validates the form and either creates the file, raises the overwrite alert, or shows an alert
  // and returns.
  void doneClicked();
  void cancelClicked();
  // Gives outside code the name field itself, for example to read or preset it.
  platform::TextField& nameField() { return name_; }

  void viewDidAppear(bool animated) override;
  // The section and row counts here must match the arrays and branches in cellForRow.
  size_t numberOfSections(platform::TableView&) override { return 2; }
  size_t numberOfRows(platform::TableView&, size_t section) override { return section == 0 ? 3 : 2; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath indexPath) override;
  void didDismissWithButtonIndex(platform::AlertView& alert, size_t index) override;

 private:
  std::string fileName() const;
  // overwrite is true only after the user confirmed replacing an existing file.
  void create(const std::string& name, bool overwrite);
  void showAlert(const std::string& title, const std::string& message);
  void clearPasswords();

  CorvaneAppDelegate& app_;
  platform::TextField name_;
  platform::TextField password_;
  platform::TextField retype_;
  platform::Switch useDropbox_;
  platform::Switch kdbx_;
  // Set while the overwrite question is open; identifies which alert the dismissal callback
  // belongs to.
  std::shared_ptr<platform::AlertView> overwriteAlert_;
  // The checked file name waiting for the overwrite answer.
  std::string pendingName_;
};

}  // namespace corvane
