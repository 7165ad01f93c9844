#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace corvane::platform {

class TabBarController;

// Optional callbacks of a tab bar; the first may refuse a tab the user chose.
class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
  virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

// Screens side by side under a tab bar; the bar shows each screen's tab item
// and the selected screen is shown.
class TabBarController : public ViewController {
 public:
  TabBarController() = default;
  ~TabBarController() override;

  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
  size_t selectedIndex() const { return selected_; }
  // Switches without asking the delegate (the program's own choice).
  void setSelectedIndex(size_t index);
  ViewController* selectedViewController() const;
  void setDelegate(TabBarControllerDelegate* delegate) { delegate_ = delegate; }

  // The user chose a tab: the delegate may refuse it. Returns whether it was selected.
  bool userSelectedTab(size_t index);

  ViewController* visibleChild() const override { return selectedViewController(); }

 private:
  std::vector<std::shared_ptr<ViewController>> tabs_;
  size_t selected_ = 0;
  TabBarControllerDelegate* delegate_ = nullptr;
};

}  // namespace corvane::platform
