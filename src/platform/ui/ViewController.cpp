/*
 * Manages a screen's lazily loaded views, its edit mode and its Edit button. It also tracks the
 * screen's place in two trees: parent_ links up to container controllers, and
 * presented_/presenting_ link a chain of modal screens hung from the root ancestor. Presenting and
 * dismissing walk to the root and along that chain, and each change is reported to the
 * application's window.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace corvane::platform {

ViewController::ViewController() = default;

ViewController::~ViewController() {
  // Clears the back link of the screen this one presented, so it no longer points at a destroyed
  // presenter.
  if (presented_) presented_->presenting_ = nullptr;
}

void ViewController::setTitle(std::string title) {
  navigationItem_.setTitle(title);
  title_ = std::move(title);
}

void ViewController::loadViewIfNeeded() {
  if (viewLoaded_) return;
  // The flag is set before loadView(), so a loadView() or viewDidLoad() that reads subviews() does
  // not load twice.
  viewLoaded_ = true;
  loadView();
  viewDidLoad();
}

void ViewController::addSubview(View& view) {
  // Adding the same view twice keeps one entry.
  if (std::find(subviews_.begin(), subviews_.end(), &view) == subviews_.end()) subviews_.push_back(&view);
}

void ViewController::removeSubview(View& view) { std::erase(subviews_, &view); }

const std::vector<View*>& ViewController::subviews() {
  loadViewIfNeeded();
  return subviews_;
}

void ViewController::setEditing(bool editing, bool) {
  editing_ = editing;
  if (editButtonItem_) {
    editButtonItem_->setTitle(BarButtonItem::titleOf(editing ? BarButtonItem::SystemItem::Done : BarButtonItem::SystemItem::Edit));
    editButtonItem_->setStyle(editing ? BarButtonItem::Style::Done : BarButtonItem::Style::Plain);
  }
}

const std::shared_ptr<BarButtonItem>& ViewController::editButtonItem() {
  if (!editButtonItem_) {
    // The button calls the virtual setEditing(), so an override such as the table controller's
    // follows it.
    editButtonItem_ = std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Edit, [this] { setEditing(!editing_, true); });
    // Gives the new button the title and style of the current mode.
    setEditing(editing_, false);
  }
  return editButtonItem_;
}

NavigationController* ViewController::navigationController() const {
  for (ViewController* c = parent_; c; c = c->parent_)
    if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav;
  return nullptr;
}

TabBarController* ViewController::tabBarController() const {
  for (ViewController* c = parent_; c; c = c->parent_)
    if (auto* tabs = dynamic_cast<TabBarController*>(c)) return tabs;
  return nullptr;
}

ViewController* ViewController::rootAncestor() {
  ViewController* c = this;
  while (c->parent_) c = c->parent_;
  return c;
}

void ViewController::presentModalViewController(std::shared_ptr<ViewController> controller, bool) {
  if (!controller) return;
  ViewController* host = rootAncestor();
  while (host->presented_) host = host->presented_.get();
  if (host == controller.get()) return;
  controller->presenting_ = host;
  host->presented_ = std::move(controller);
  hierarchyChanged();
}

void ViewController::dismissModalViewController(bool) {
  ViewController* root = rootAncestor();
  // A root that has presented something dismisses it; otherwise the root is itself presented and
  // its presenter dismisses it.
  ViewController* presenter = root->presented_ ? root : root->presenting_;
  if (!presenter) return;
  // Keep the dismissed screens alive until their disappearance was reported;
  // everything presented over the dismissed screen goes with it.
  std::vector<std::shared_ptr<ViewController>> dismissed;
  for (auto c = std::move(presenter->presented_); c; c = std::move(c->presented_)) {
    c->presenting_ = nullptr;
    dismissed.push_back(c);
  }
  hierarchyChanged();
}

ViewController* ViewController::modalViewController() const {
  // Both queries answer for the root ancestor, so a child of a container sees the container's
  // modal links.
  ViewController* root = const_cast<ViewController*>(this)->rootAncestor();
  return root->presented_.get();
}

ViewController* ViewController::presentingViewController() const {
  ViewController* root = const_cast<ViewController*>(this)->rootAncestor();
  return root->presenting_;
}

void ViewController::hierarchyChanged() {
  if (Application* app = Application::sharedIfAny()) app->window().hierarchyChanged();
}

}  // namespace corvane::platform
