/*
 * Builds an alert whose cancel button, if given, is added ahead of the other buttons, and passes
 * clicks and dismissals on to the delegate when one is set.
 */
#include "platform/ui/AlertView.h"

namespace corvane::platform {

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : Dialog(std::move(title), std::move(message)), delegate_(delegate) {
  if (cancelButtonTitle) {
    // Index 0 holds only because no button has been added yet.
    setCancelButtonIndex(0);
    addButton(std::move(*cancelButtonTitle));
  }
  for (auto& t : otherButtonTitles) addButton(std::move(t));
}

void AlertView::clicked(size_t index) {
  if (delegate_) delegate_->clickedButtonAtIndex(*this, index);
}

void AlertView::didDismiss(size_t index) {
  if (delegate_) delegate_->didDismissWithButtonIndex(*this, index);
}

}  // namespace corvane::platform
