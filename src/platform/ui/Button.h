#pragma once

#include <functional>
#include <string>

#include "platform/ui/View.h"

namespace corvane::platform {

// A push button with a title or an image; the action runs when it is tapped
// while enabled.
class Button : public View {
 public:
  using Action = std::function<void()>;

  explicit Button(std::string title = {}, Action action = {});

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& imageName() const { return imageName_; }
  void setImageName(std::string name) { imageName_ = std::move(name); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  void setAction(Action action) { action_ = std::move(action); }

  // What a tap does: runs the action unless the button is disabled or hidden.
  void tap();

  void layout(ScreenLayout& screen) override;

 private:
  std::string title_;
  std::string imageName_;
  bool enabled_ = true;
  Action action_;
};

}  // namespace corvane::platform
