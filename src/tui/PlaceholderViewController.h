#pragma once

#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

namespace corvane::tui {

// The first screen until the application's screens exist: where the
// documents folder is, and a few rows that exercise the front end (a secure
// field whose Return answers with an alert, a row that opens a second screen).
class PlaceholderViewController : public platform::TableViewController, public platform::TextFieldDelegate {
 public:
  static constexpr const char* kTitle = "Corvane";
  static constexpr const char* kFolderHeader = "Documents folder";
  static constexpr const char* kTryHeader = "Try the keys";
  static constexpr const char* kPasswordLabel = "Password";
  static constexpr const char* kPasswordPlaceholder = "Master Password";
  static constexpr const char* kAlertTitle = "Password typed";
  static constexpr const char* kAlertMessage = "%zu characters. The screens that open databases come next.";
  static constexpr const char* kAboutRow = "About this screen";
  static constexpr const char* kAboutText = "A placeholder until the screens exist.";

  explicit PlaceholderViewController(std::string documentsFolder);

  size_t numberOfSections(platform::TableView&) override { return 2; }
  size_t numberOfRows(platform::TableView&, size_t section) override { return section == 0 ? 1 : 2; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath indexPath) override;
  std::optional<std::string> titleForHeader(platform::TableView&, size_t section) override;
  void didSelectRow(platform::TableView&, platform::IndexPath indexPath) override;
  bool shouldReturn(platform::TextField& field) override;

 private:
  std::string documentsFolder_;
  platform::TextField password_;
};

}  // namespace corvane::tui
