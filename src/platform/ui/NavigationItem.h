#pragma once

#include <memory>
#include <string>

#include "platform/ui/BarButtonItem.h"

namespace corvane::platform {

// What a screen shows in the navigation bar while it is on top of a
// navigation stack: its title (or a title image), a prompt line above it, the
// left and right buttons, and whether the back button is hidden.
class NavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& titleImageName() const { return titleImageName_; }
  void setTitleImageName(std::string name) { titleImageName_ = std::move(name); }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }

  const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { left_ = std::move(item); }
  const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { right_ = std::move(item); }

  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool hides) { hidesBackButton_ = hides; }

 private:
  std::string title_;
  std::string titleImageName_;
  std::string prompt_;
  std::shared_ptr<BarButtonItem> left_;
  std::shared_ptr<BarButtonItem> right_;
  bool hidesBackButton_ = false;
};

}  // namespace corvane::platform
