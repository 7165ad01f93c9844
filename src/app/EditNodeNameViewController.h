#pragma once

#include "app/FormScreen.h"
#include "platform/ui/TextField.h"

namespace corvane {

class KdbEntry;
class KdbGroup;
class Navigator;

// Renames a group or an entry. The database is marked changed and saved when
// the group screen leaves edit mode.
class EditNodeNameViewController : public FormScreen {
 public:
  static constexpr const char* kTitle = "Change Name";
  static constexpr const char* kGroupName = "Group Name";
  static constexpr const char* kEntryName = "Entry Name";

  EditNodeNameViewController(Navigator& navigator, KdbGroup& group);
  EditNodeNameViewController(Navigator& navigator, KdbEntry& entry);
  void doneClicked() override;

 private:
  void build(const std::string& header, const std::optional<std::string>& name);

  Navigator& navigator_;
  KdbGroup* group_ = nullptr;
  KdbEntry* entry_ = nullptr;
  platform::TextField name_;
};

}  // namespace corvane
