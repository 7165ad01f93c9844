#pragma once

#include <functional>

#include "platform/ui/Dialog.h"

namespace corvane {

// The edit menu over a tapped row, whose "Copy" runs an action instead of
// holding the text: a password is deciphered only when it is copied.
class CopyMenu : public platform::Dialog {
 public:
  static constexpr const char* kCopyTitle = "Copy";
  static constexpr const char* kCancelTitle = "Cancel";

  explicit CopyMenu(std::function<void()> copy);
  platform::ScreenLayout::Dialog::Kind kind() const override { return platform::ScreenLayout::Dialog::Kind::EditMenu; }

 protected:
  void clicked(size_t index) override;
  void didDismiss(size_t) override {}

 private:
  std::function<void()> copy_;
};

}  // namespace corvane
