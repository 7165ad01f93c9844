/*
 * Keeps a stack of screens in a vector whose last entry is the one shown. Each screen's parent is
 * set to this controller while it is on the stack and cleared when it leaves. Each push, pop or
 * replacement that actually changes the stack calls hierarchyChanged(). The animated arguments are
 * unnamed and have no effect. The back button title is worked out from the two top entries.
 */
#include "platform/ui/NavigationController.h"

namespace corvane::platform {

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  // A null root leaves the stack empty, so topViewController() returns null until something is
  // pushed.
  if (root) {
    root->setParentViewController(this);
    stack_.push_back(std::move(root));
  }
}

// Clears the parent links so screens still held elsewhere no longer point at this controller.
NavigationController::~NavigationController() {
  for (auto& c : stack_) c->setParentViewController(nullptr);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool) {
  // A null controller is ignored without calling hierarchyChanged().
  if (!controller) return;
  controller->setParentViewController(this);
  stack_.push_back(std::move(controller));
  hierarchyChanged();
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool) {
  // The root is never popped: with zero or one screen it returns null and nothing changes.
  if (stack_.size() < 2) return nullptr;
  std::shared_ptr<ViewController> popped = std::move(stack_.back());
  stack_.pop_back();
  popped->setParentViewController(nullptr);
  hierarchyChanged();
  return popped;
}

void NavigationController::popToRootViewController(bool) {
  if (stack_.size() < 2) return;
  // Copies the popped screens out before shrinking, so they stay alive while their parent is
  // cleared.
  std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + 1, stack_.end());
  stack_.resize(1);
  for (auto& c : popped) c->setParentViewController(nullptr);
  hierarchyChanged();
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
  // Every old screen is detached before the new list is attached. A screen that is in both lists
  // therefore ends with this controller as its parent. Null entries in the new list are skipped.
  std::vector<std::shared_ptr<ViewController>> old = std::move(stack_);
  for (auto& c : old) c->setParentViewController(nullptr);
  stack_.clear();
  for (auto& c : controllers) {
    if (!c) continue;
    c->setParentViewController(this);
    stack_.push_back(std::move(c));
  }
  hierarchyChanged();
}

// For example, with [Groups, Entry] and Entry having no left button, the title is "Groups". If
// Groups has an empty title, it is kBackTitle. A hidden back button or a left bar button item
// means no back button.
std::optional<std::string> NavigationController::backButtonTitle() const {
  if (stack_.size() < 2) return std::nullopt;
  NavigationItem& item = stack_.back()->navigationItem();
  if (item.hidesBackButton() || item.leftBarButtonItem()) return std::nullopt;
  const std::string& previous = stack_[stack_.size() - 2]->navigationItem().title();
  return previous.empty() ? std::string(kBackTitle) : previous;
}

}  // namespace corvane::platform
