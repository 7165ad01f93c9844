/*
 * Runs a button's action on tap unless it is disabled, hidden or has no action, and lays it out as
 * a button element whose tap calls back into tap().
 */
#include "platform/ui/Button.h"

#include "platform/ui/ScreenLayout.h"

namespace corvane::platform {

Button::Button(std::string title, Action action) : title_(std::move(title)), action_(std::move(action)) {}

void Button::tap() {
  if (!enabled_ || isHidden() || !action_) return;
  Action action = action_;  // the action may replace itself
  action();
}

void Button::layout(ScreenLayout& screen) {
  ScreenLayout::Element e;
  e.kind = ScreenLayout::Element::Kind::Button;
  e.text = title_;
  e.imageName = imageName_;
  e.enabled = enabled_;
  // The closure captures this, so the button must outlive the element it adds.
  e.tap = [this] { tap(); };
  screen.add(std::move(e));
}

}  // namespace corvane::platform
