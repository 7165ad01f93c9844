#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

namespace corvane {

class CorvaneAppDelegate;

// Renames a file of the list; the new name keeps the old one's extension.
// Closes by posting "DismissModalViewOK" or "DismissModalViewCancel".
class RenameFileViewController : public platform::TableViewController, public platform::TextFieldDelegate {
 public:
  static constexpr char kTitle[] = "Rename File";
  static constexpr char kHeader[] = "New name of the file:";
  static constexpr char kExists[] = "File already exsits";
  static constexpr char kCannotRename[] = "Cannot rename the file";

  RenameFileViewController(CorvaneAppDelegate& app, std::string filename);

  // The name a typed name becomes: the old name's ".kdb" or ".kdbx" is
  // appended when the typed name does not end with it.
  static std::string newName(const std::string& oldName, const std::string& typed);

  void okClicked();
  void cancelClicked();

  void viewDidAppear(bool animated) override;
  size_t numberOfRows(platform::TableView&, size_t) override { return 1; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
  std::optional<std::string> titleForHeader(platform::TableView&, size_t) override { return kHeader; }
  bool shouldReturn(platform::TextField&) override;

 private:
  void showAlert(const std::string& title, const std::string& message);
  void close();

  CorvaneAppDelegate& app_;
  std::string filename_;
  platform::TextField field_;
};

}  // namespace corvane
