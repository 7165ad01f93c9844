/*
 * Holds the text for one Copy command while the menu is visible; copying hides the menu and clears
 * its state before the text goes to the general pasteboard.
 */
#include "platform/ui/EditMenu.h"

#include "platform/Pasteboard.h"

namespace corvane::platform {

void EditMenu::showCopy(std::string text, bool sensitive) {
  text_ = std::move(text);
  sensitive_ = sensitive;
  visible_ = true;
}

void EditMenu::hide() {
  visible_ = false;
  sensitive_ = false;
  text_.clear();
}

void EditMenu::copy() {
  if (!visible_) return;
  std::string text = std::move(text_);
  bool sensitive = sensitive_;
  hide();
  Pasteboard::generalPasteboard().setString(std::move(text), sensitive);
}

ScreenLayout::Dialog EditMenu::layout() {
  // The single button ignores its index and copies.
  return {ScreenLayout::Dialog::Kind::EditMenu, {}, {}, {kCopyTitle}, std::nullopt, [this](size_t) { copy(); }};
}

}  // namespace corvane::platform
