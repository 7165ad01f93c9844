#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/FileManagerOperationDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BusyOverlay.h"
#include "platform/ui/TableHeaderView.h"
#include "platform/ui/TableViewController.h"

namespace corvane {

class FileManagerOperation;
class KdbEntry;
class KdbGroup;
class KdbTree;
class Navigator;

// A group's subgroups and entries, each sorted by name ignoring case. Tapping
// a group descends into it, tapping an entry shows it. In edit mode (offered
// only for editable databases) the add buttons of the two sections add a
// group or an entry, tapping a row renames it, and rows can be deleted;
// changes are saved when edit mode ends.
class GroupViewController : public platform::TableViewController,
                            public FileManagerOperationDelegate,
                            public platform::AlertViewDelegate {
 public:
  static constexpr const char* kGroupsTitle = "Groups";
  static constexpr const char* kEntriesTitle = "Entries";
  static constexpr const char* kNoGroups = "No Child Groups";
  static constexpr const char* kNoEntries = "No Entries";
  static constexpr const char* kAddTitle = "+";
  static constexpr const char* kSavingTitle = "Saving";
  static constexpr const char* kErrorDeletingGroup = "Error Deleting Group";
  static constexpr const char* kCannotDeleteLastGroup = "Cannot delete the last group";
  static constexpr const char* kDeletingGroup = "Deleting Group";
  static constexpr const char* kDeletingGroupMessage =
      "Deleting a group will delete all its children. Are you sure to continue?";

  // isRoot: the top screen of a KDB 1.x database, whose root holds groups only.
  GroupViewController(Navigator& navigator, KdbTree& tree, KdbGroup& group, bool isRoot);
  ~GroupViewController() override;

  KdbGroup& group() const { return *group_; }
  bool isRoot() const { return isRoot_; }
  // Reads the group's subgroups and entries again and sorts them.
  void refreshData();

  void viewDidLoad() override;
  void setEditing(bool editing, bool animated) override;

  size_t numberOfSections(platform::TableView&) override { return isRoot_ ? 1 : 2; }
  size_t numberOfRows(platform::TableView&, size_t section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
  bool canEditRow(platform::TableView&, platform::IndexPath) override;
  void commitDelete(platform::TableView&, platform::IndexPath) override;
  void didSelectRow(platform::TableView&, platform::IndexPath) override;
  platform::TableHeaderView* viewForHeader(platform::TableView&, size_t section) override;

  void fileOperationSuccess() override;
  void fileOperationFailureWithException(const KdbFailure& failure) override;
  void clickedButtonAtIndex(platform::AlertView&, size_t index) override;

 private:
  void addGroup();
  void addEntry();
  void presentEditor(std::shared_ptr<platform::ViewController> editor, bool inNavigation);
  void editorFinished(bool done);
  void deleteEntry(KdbEntry* entry);
  void deleteGroup(KdbGroup* group);
  void changed();
  void save();
  void entriesChanged();
  void updateAddButtons();

  Navigator& navigator_;
  KdbTree& tree_;
  KdbGroup* group_;
  bool isRoot_;
  std::vector<KdbGroup*> subGroups_;
  std::vector<KdbEntry*> entries_;
  std::optional<size_t> rowToDelete_;
  std::unique_ptr<FileManagerOperation> op_;
  platform::BusyOverlay av_{kSavingTitle};
  platform::TableHeaderView groupSectionHeader_{kGroupsTitle};
  platform::TableHeaderView entrySectionHeader_{kEntriesTitle};
  std::shared_ptr<platform::AlertView> confirmation_;
  platform::ViewController* editor_ = nullptr;
};

}  // namespace corvane
