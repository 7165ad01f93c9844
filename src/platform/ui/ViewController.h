#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"

namespace corvane::platform {

class NavigationController;
class TabBarController;
class View;

// A screen. Its content is the vertical list of views that loadView() adds;
// it is built the first time it is needed. Screens live in shared pointers:
// the containers, the screen that presents them and other screens may all
// hold one. The appearance callbacks run when the screen starts or stops being
// visible in the key window.
class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  enum class ModalPresentationStyle { FullScreen, FormSheet };
  enum class ModalTransitionStyle { CoverVertical, CrossDissolve };

  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The title also becomes the navigation item's title.
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  NavigationItem& navigationItem() { return navigationItem_; }
  const TabBarItem& tabBarItem() const { return tabBarItem_; }
  void setTabBarItem(TabBarItem item) { tabBarItem_ = std::move(item); }

  // Content.
  bool isViewLoaded() const { return viewLoaded_; }
  void loadViewIfNeeded();
  // Views are not owned: they are the screen's own members.
  void addSubview(View& view);
  void removeSubview(View& view);
  const std::vector<View*>& subviews();

  // Editing state; the Edit button toggles it and reads "Edit" or "Done".
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated);
  const std::shared_ptr<BarButtonItem>& editButtonItem();

  // Containment (set by the containers).
  ViewController* parentViewController() const { return parent_; }
  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;
  // The screen shown inside this one: a container's visible child, else none.
  virtual ViewController* visibleChild() const { return nullptr; }

  // Modal presentation: the presented screen covers the whole window until
  // it is dismissed. Presenting from a screen inside containers presents from
  // the outermost container; a second presentation covers the first.
  void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated);
  // Dismisses the screen this one presented, or else the presented screen this
  // one belongs to, together with everything presented over it.
  void dismissModalViewController(bool animated);
  ViewController* modalViewController() const;
  ViewController* presentingViewController() const;
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
  ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }

  // The outermost container holding this screen (itself when it has no parent).
  ViewController* rootAncestor();
  // Set by the screen's new container; empty when it is taken out.
  void setParentViewController(ViewController* parent) { parent_ = parent; }
  // The screen that one presented over this one, if any (kept by the outermost container).
  const std::shared_ptr<ViewController>& presentedController() const { return presented_; }

  // Appearance callbacks.
  virtual void loadView() {}
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}

 protected:
  // Tells the key window that what is visible may have changed.
  static void hierarchyChanged();

 private:
  std::string title_;
  NavigationItem navigationItem_;
  TabBarItem tabBarItem_;
  bool viewLoaded_ = false;
  std::vector<View*> subviews_;
  bool editing_ = false;
  std::shared_ptr<BarButtonItem> editButtonItem_;
  ViewController* parent_ = nullptr;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
  ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
};

}  // namespace corvane::platform
