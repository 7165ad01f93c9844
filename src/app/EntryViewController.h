#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewController.h"

namespace corvane {

class KdbEntry;
class KdbTree;
class Navigator;

// One entry's fields: user name, password (bullets until revealed), web
// address, the custom fields of KDBX entries, the comment and the dates.
// Tapping a value offers to copy it (the password's real value, whatever is
// shown); tapping the address offers to open it. The screen leaves its
// navigation stack when its entry is deleted.
class EntryViewController : public platform::TableViewController, public platform::ActionSheetDelegate {
 public:
  static constexpr const char* kBullets = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
  static constexpr const char* kKeyImage = "30-key.png";
  static constexpr const char* kEditTitle = "Edit";
  static constexpr const char* kOpenURL = "Open URL";
  static constexpr const char* kOpenURLWithUserName = "Open URL w/ username";
  static constexpr const char* kOpenURLWithPassword = "Open URL w/ password";

  EntryViewController(Navigator& navigator, KdbTree& tree, KdbEntry& entry);
  ~EntryViewController() override;

  KdbEntry* entry() const { return entry_; }
  bool passwordShown() const { return passwordShown_; }

  void viewDidLoad() override;

  size_t numberOfSections(platform::TableView&) override { return 3; }
  size_t numberOfRows(platform::TableView&, size_t section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
  std::optional<std::string> titleForHeader(platform::TableView&, size_t section) override;
  void didSelectRow(platform::TableView&, platform::IndexPath) override;

  void clickedButtonAtIndex(platform::ActionSheet&, size_t index) override;

 private:
  void segmentTapped(size_t segment);
  void edit();
  void entryUpdated();
  void offerCopy(size_t row);
  void copyPassword();
  void copyUserName();
  std::string datesText() const;

  Navigator& navigator_;
  KdbTree& tree_;
  KdbEntry* entry_;
  bool passwordShown_ = false;
  platform::SegmentedControl segments_;
  std::shared_ptr<platform::ActionSheet> urlSheet_;
  std::string urlToOpen_;
};

}  // namespace corvane
