#pragma once

#include <memory>

#include "platform/ui/AlertView.h"
#include "platform/ui/TabBarController.h"

namespace corvane {

class EntrySearchViewController;
class GroupViewController;
class KdbTree;
class Navigator;

// The open database: the tabs "Passwords" (the groups, from the root),
// "Search", "Settings" (change of master password) and "Directory", which
// asks before it closes the database and goes back to the file list.
class KdbViewController : public platform::TabBarController,
                          public platform::TabBarControllerDelegate,
                          public platform::AlertViewDelegate {
 public:
  static constexpr const char* kPasswordsTitle = "Passwords";
  static constexpr const char* kPasswordsImage = "passwords.png";
  static constexpr const char* kSettingsTitle = "Settings";
  static constexpr const char* kSettingsImage = "gear.png";
  static constexpr const char* kDirectoryTitle = "Directory";
  static constexpr const char* kDirectoryImage = "files.png";
  static constexpr const char* kClosingFile = "Closing File";
  static constexpr const char* kClosingFileMessage = "Are you sure you want to leave the password file?";
  static constexpr const char* kNo = "No";
  static constexpr const char* kYes = "Yes";
  static constexpr size_t kDirectoryTab = 3;

  // Shows the file manager's open database, which must stay open as long as
  // the screen lives.
  explicit KdbViewController(Navigator& navigator);
  ~KdbViewController() override;

  GroupViewController& rootGroupView() const { return *rootGroupView_; }
  EntrySearchViewController& searchView() const { return *searchView_; }

  bool shouldSelectViewController(platform::TabBarController&, platform::ViewController&) override;
  void clickedButtonAtIndex(platform::AlertView&, size_t index) override;

 private:
  Navigator& navigator_;
  std::shared_ptr<GroupViewController> rootGroupView_;
  std::shared_ptr<EntrySearchViewController> searchView_;
  std::shared_ptr<platform::AlertView> closing_;
};

}  // namespace corvane
