#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace corvane::platform {

// A stack of screens under one navigation bar; the top one is shown. The bar
// shows the top screen's navigation item and, below the first screen, a back
// button titled with the previous screen's title.
class NavigationController : public ViewController {
 public:
  static constexpr const char* kBackTitle = "Back";

  explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
  ~NavigationController() override;

  void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  // Pops the top screen unless it is the only one; returns it.
  std::shared_ptr<ViewController> popViewController(bool animated);
  void popToRootViewController(bool animated);
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }

  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden) { barHidden_ = hidden; }

  // The back button's title when one is shown.
  std::optional<std::string> backButtonTitle() const;

  ViewController* visibleChild() const override { return topViewController(); }

 private:
  std::vector<std::shared_ptr<ViewController>> stack_;
  bool barHidden_ = false;
};

}  // namespace corvane::platform
