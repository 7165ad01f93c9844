/*
 * A two-state toggle laid out as a row carrying its switch state; tapping the row flips it and
 * runs the action.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/ScreenLayout.h"

namespace corvane::platform {

void Switch::toggle() {
  // A disabled switch neither flips nor runs its action.
  if (!enabled_) return;
  on_ = !on_;
  if (action_) {
    // The action is copied first so it can safely replace itself while running.
    Action action = action_;
    action();
  }
}

void Switch::layout(ScreenLayout& screen) {
  ScreenLayout::Element e;
  e.kind = ScreenLayout::Element::Kind::Row;
  e.switchOn = on_;
  e.enabled = enabled_;
  e.tap = [this] { toggle(); };
  screen.add(std::move(e));
}

}  // namespace corvane::platform
