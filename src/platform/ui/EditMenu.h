#pragma once

#include <string>

#include "platform/ui/ScreenLayout.h"

namespace corvane::platform {

// The edit menu shown over a tapped row; its one command, "Copy", puts the
// row's text on the general pasteboard.
class EditMenu {
 public:
  static constexpr const char* kCopyTitle = "Copy";

  // Shows the menu for a row whose value is `text` (what Copy will copy);
  // a sensitive text (a password) is marked so on the desktop clipboard.
  void showCopy(std::string text, bool sensitive = false);
  void hide();
  bool isVisible() const { return visible_; }
  void copy();

  ScreenLayout::Dialog layout();

 private:
  bool visible_ = false;
  bool sensitive_ = false;
  std::string text_;
};

}  // namespace corvane::platform
