#pragma once

#include <functional>

#include "platform/ui/View.h"

namespace corvane::platform {

// An on/off switch, usually a table row's accessory. The user's toggle runs the
// action after the value changed; setOn() does not.
class Switch : public View {
 public:
  using Action = std::function<void()>;

  bool isOn() const { return on_; }
  void setOn(bool on) { on_ = on; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  void setAction(Action action) { action_ = std::move(action); }

  void toggle();

  void layout(ScreenLayout& screen) override;

 private:
  bool on_ = false;
  bool enabled_ = true;
  Action action_;
};

}  // namespace corvane::platform
