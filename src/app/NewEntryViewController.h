#pragma once

#include "app/FormScreen.h"
#include "app/SecretField.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace corvane {

class KdbGroup;
class KdbTree;
class Navigator;

// Adds an entry to a group. No field is required; the password is typed
// twice. The database is marked changed and saved when the group screen
// leaves edit mode.
class NewEntryViewController : public FormScreen {
 public:
  static constexpr const char* kTitle = "Add Entry";
  static constexpr const char* kFieldsHeader = "Entry Fields";
  static constexpr const char* kCommentHeader = "Comment";
  static constexpr const char* kEntryName = "Entry Name";
  static constexpr const char* kUserName = "User Name";
  static constexpr const char* kPassword = "Password";
  static constexpr const char* kRepeatPassword = "Password";
  static constexpr const char* kURL = "URL";

  NewEntryViewController(Navigator& navigator, KdbTree& tree, KdbGroup& parent);
  void doneClicked() override;

 private:
  Navigator& navigator_;
  KdbTree& tree_;
  KdbGroup& parent_;
  platform::TextField entryName_, userName_, url_;
  SecretField password1_, password2_;
  platform::TextView comment_;
};

}  // namespace corvane
