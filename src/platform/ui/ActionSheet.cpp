/*
 * Builds an action sheet's buttons in the order destructive, others, cancel, recording where the
 * destructive and cancel buttons land, and passes clicks and dismissals to the delegate when one
 * is set.
 */
#include "platform/ui/ActionSheet.h"

namespace corvane::platform {

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : Dialog(std::move(title), {}), delegate_(delegate) {
  if (destructiveButtonTitle) {
    destructiveIndex_ = 0;
    addButton(std::move(*destructiveButtonTitle));
  }
  for (auto& t : otherButtonTitles) addButton(std::move(t));
  if (cancelButtonTitle) {
    // The cancel index is the button count before it is added: with a destructive button and two
    // others it is 3.
    setCancelButtonIndex(buttons().size());
    addButton(std::move(*cancelButtonTitle));
  }
}

void ActionSheet::clicked(size_t index) {
  if (delegate_) delegate_->clickedButtonAtIndex(*this, index);
}

void ActionSheet::didDismiss(size_t index) {
  if (delegate_) delegate_->didDismissWithButtonIndex(*this, index);
}

}  // namespace corvane::platform
