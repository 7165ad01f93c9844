#pragma once

#include "app/FormScreen.h"
#include "platform/ui/TextField.h"

namespace corvane {

class KdbGroup;
class KdbTree;
class Navigator;

// Adds a group to a group; "Backup" is reserved. The database is marked
// changed and saved when the group screen leaves edit mode.
class NewGroupViewController : public FormScreen {
 public:
  static constexpr const char* kTitle = "Add Group";
  static constexpr const char* kGroupName = "Group Name";
  static constexpr const char* kReservedName = "Backup";
  static constexpr const char* kNameIsReserved = "Group name is reserved";
  // New groups and entries of KDBX databases get this icon.
  static constexpr uint32_t kKdbxNewIcon = 3;

  NewGroupViewController(Navigator& navigator, KdbTree& tree, KdbGroup& parent);
  void doneClicked() override;

 private:
  Navigator& navigator_;
  KdbTree& tree_;
  KdbGroup& parent_;
  platform::TextField name_;
};

}  // namespace corvane
