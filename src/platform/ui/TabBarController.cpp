/*
 * Holds the tab screens as shared children linked back to this controller, tracks the selected
 * index and reports each change to the window through hierarchyChanged(). User choices pass the
 * delegate in userSelectedTab() before setSelectedIndex(), and visibleChild() reports the selected
 * child.
 */
#include "platform/ui/TabBarController.h"

namespace corvane::platform {

TabBarController::~TabBarController() {
  for (auto& c : tabs_) c->setParentViewController(nullptr);
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
  // Detaching the old tabs first means a controller passed in again ends with this as its parent,
  // not null.
  std::vector<std::shared_ptr<ViewController>> old = std::move(tabs_);
  for (auto& c : old) c->setParentViewController(nullptr);
  tabs_.clear();
  for (auto& c : controllers) {
    if (!c) continue;
    c->setParentViewController(this);
    tabs_.push_back(std::move(c));
  }
  // With a kept index of 5 and three new tabs, selection resets to 0.
  if (selected_ >= tabs_.size()) selected_ = 0;
  hierarchyChanged();
}

void TabBarController::setSelectedIndex(size_t index) {
  if (index >= tabs_.size() || index == selected_) return;
  selected_ = index;
  hierarchyChanged();
}

ViewController* TabBarController::selectedViewController() const {
  return selected_ < tabs_.size() ? tabs_[selected_].get() : nullptr;
}

bool TabBarController::userSelectedTab(size_t index) {
  if (index >= tabs_.size()) return false;
  // The copy keeps the chosen controller alive through both delegate calls.
  std::shared_ptr<ViewController> chosen = tabs_[index];
  if (delegate_ && !delegate_->shouldSelectViewController(*this, *chosen)) return false;
  setSelectedIndex(index);
  if (delegate_) delegate_->didSelectViewController(*this, *chosen);
  return true;
}

}  // namespace corvane::platform
