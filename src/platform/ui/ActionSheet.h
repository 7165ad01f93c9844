#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace corvane::platform {

class ActionSheet;

// Optional callbacks of an action sheet.
class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void clickedButtonAtIndex(ActionSheet&, size_t /*index*/) {}
  virtual void didDismissWithButtonIndex(ActionSheet&, size_t /*index*/) {}
};

// A list of choices rising over the screen: the destructive button first when
// there is one, then the other buttons in order, and the cancel button last.
// The delegate is not owned, as for alerts.
class ActionSheet : public Dialog {
 public:
  ActionSheet(std::string title, ActionSheetDelegate* delegate, std::optional<std::string> cancelButtonTitle,
              std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles);

  std::optional<size_t> destructiveButtonIndex() const { return destructiveIndex_; }
  void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }
  ScreenLayout::Dialog::Kind kind() const override { return ScreenLayout::Dialog::Kind::ActionSheet; }

 protected:
  void clicked(size_t index) override;
  void didDismiss(size_t index) override;

 private:
  ActionSheetDelegate* delegate_;
  std::optional<size_t> destructiveIndex_;
};

}  // namespace corvane::platform
