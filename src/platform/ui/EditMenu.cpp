#include "platform/ui/EditMenu.h"

#if __has_include("platform/Pasteboard.h")
#include "platform/Pasteboard.h"
#define HAVE_PB 1
#endif

namespace corvane::platform {

void EditMenu::showCopy(std::string text) {
  text_ = std::move(text);
  visible_ = true;
}

void EditMenu::hide() {
  visible_ = false;
  text_.clear();
}

void EditMenu::copy() {
  if (!visible_) return;
  std::string text = std::move(text_);
  hide();
#ifdef HAVE_PB
  Pasteboard::general().setString(text);
#endif
}

ScreenLayout::Dialog EditMenu::layout() {
  return {ScreenLayout::Dialog::Kind::EditMenu, {}, {}, {kCopyTitle}, std::nullopt, [this](size_t) { copy(); }};
}

}  // namespace corvane::platform
