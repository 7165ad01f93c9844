#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace corvane::platform {

class AlertView;

// Optional callbacks of an alert.
class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void clickedButtonAtIndex(AlertView&, size_t /*index*/) {}
  virtual void didDismissWithButtonIndex(AlertView&, size_t /*index*/) {}
};

// A message box over the screen. The cancel button, when there is one, has
// index 0 and the other buttons follow in order. The delegate is not owned:
// one that goes away while its alert is shown clears it first.
class AlertView : public Dialog {
 public:
  AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
            std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

  void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
  ScreenLayout::Dialog::Kind kind() const override { return ScreenLayout::Dialog::Kind::Alert; }

 protected:
  void clicked(size_t index) override;
  void didDismiss(size_t index) override;

 private:
  AlertViewDelegate* delegate_;
};

}  // namespace corvane::platform
