/*
 * Keeps the window's screens, overlays and keyboard focus, and turns them into a ScreenLayout
 * whose actions call back into the screens. The visible chain runs from the root, through each
 * presented screen to the top-most one, and then down through each visibleChild to the leaf.
 * layout() takes the navigation bar and tabs from the innermost such containers in that chain, the
 * content from the leaf's subviews, and then adds the overlays on top. hierarchyChanged() compares
 * the chain with the screens it last reported and sends the appearance callbacks, running again
 * when those callbacks change the screens.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/BusyOverlay.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace corvane::platform {
namespace {

// A screen's appearance callbacks may change the screens again; a few rounds
// settle any sane sequence, and a screen that keeps changing them cannot hang us.
constexpr int kMaxAppearanceRounds = 8;

// A segmented custom view becomes one bar item per segment, labelled by its title or, when that is
// empty, by its image name, and enabled unless the control is hidden; a control with three
// segments adds three items. Any other button adds one item that uses its title and is marked when
// its style is Done.
void addBarItems(std::vector<ScreenLayout::BarItem>& out, const std::shared_ptr<BarButtonItem>& item) {
  if (!item) return;
  if (SegmentedControl* control = item->customView()) {
    for (size_t i = 0; i < control->segments().size(); ++i) {
      const auto& segment = control->segments()[i];
      out.push_back({segment.title.empty() ? segment.imageName : segment.title, segment.imageName, !control->isHidden(), false,
                     [control, i] { control->tapSegment(i); }});
    }
    return;
  }
  BarButtonItem* raw = item.get();
  out.push_back({item->title(), {}, item->isEnabled(), item->style() == BarButtonItem::Style::Done,
                 [raw] { raw->tap(); }});
}

// Clears every action but keeps the text, so the screen under a busy overlay is still drawn but
// nothing on it can be tapped.
void stripActions(ScreenLayout& screen) {
  if (screen.navigationBar) {
    auto& bar = *screen.navigationBar;
    if (bar.back) bar.back->tap = nullptr;
    for (auto& b : bar.left) b.tap = nullptr;
    for (auto& b : bar.right) b.tap = nullptr;
  }
  for (auto& e : screen.content) e.tap = e.tapAccessory = e.remove = nullptr;
  for (auto& t : screen.tabs) t.select = nullptr;
  screen.cancelSearch = nullptr;
}

}  // namespace

Window::Window() = default;
Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
  root_ = std::move(root);
  hierarchyChanged();
}

void Window::makeKeyAndVisible() {
  visible_ = true;
  hierarchyChanged();
}

// Presented screens are followed from the root first. Example: a root tab bar presenting a
// navigation controller whose top screen is S gives [navigation controller, S], and the tab bar is
// not part of it.
std::vector<ViewController*> Window::visibleControllers() const {
  std::vector<ViewController*> chain;
  ViewController* top = root_.get();
  if (!top) return chain;
  while (top->presentedController()) top = top->presentedController().get();
  for (ViewController* c = top; c; c = c->visibleChild()) chain.push_back(c);
  return chain;
}

ViewController* Window::visibleViewController() const {
  auto chain = visibleControllers();
  return chain.empty() ? nullptr : chain.back();
}

bool Window::setFirstResponder(Responder* responder) {
  // Setting the current responder again is a success with no callbacks.
  if (responder == firstResponder_) return true;
  if (responder && !responder->canBecomeFirstResponder()) return false;
  Responder* old = firstResponder_;
  // The field is cleared before the old responder hears that it resigned, so during that callback
  // the window reports no focus. A refusal returns earlier, so the focus stays where it was.
  firstResponder_ = nullptr;
  if (old) old->didResignFirstResponder();
  firstResponder_ = responder;
  if (responder) responder->didBecomeFirstResponder();
  return true;
}

void Window::forgetResponder(Responder* responder) {
  if (firstResponder_ == responder) firstResponder_ = nullptr;
}

void Window::showDialog(std::shared_ptr<Dialog> dialog) {
  // Dialogs stack, and only the latest one is visible; showing one hides the edit menu.
  editMenu_.hide();
  dialogs_.push_back(std::move(dialog));
}

void Window::removeDialog(Dialog* dialog) {
  std::erase_if(dialogs_, [dialog](const auto& d) { return d.get() == dialog; });
}

Dialog* Window::visibleDialog() const { return dialogs_.empty() ? nullptr : dialogs_.back().get(); }

void Window::showBusy(BusyOverlay* overlay) { busy_.push_back(overlay); }

// Removes every copy of the pointer.
void Window::removeBusy(BusyOverlay* overlay) { std::erase(busy_, overlay); }

ScreenLayout Window::layout() {
  ScreenLayout screen;
  auto chain = visibleControllers();
  if (chain.empty()) return screen;
  ViewController* leaf = chain.back();
  // The id comes from the leaf screen's address, so it changes whenever a different leaf is shown.
  screen.screenId = reinterpret_cast<uintptr_t>(leaf);

  // Walks from the innermost screen outward: the first navigation controller that has a top screen
  // and does not hide its bar supplies the bar from that top screen's navigation item, and outer
  // ones are ignored.
  for (size_t i = chain.size(); i-- > 0;) {
    auto* nav = dynamic_cast<NavigationController*>(chain[i]);
    if (!nav || nav->isNavigationBarHidden() || !nav->topViewController()) continue;
    NavigationItem& item = nav->topViewController()->navigationItem();
    ScreenLayout::NavigationBar bar;
    bar.prompt = item.prompt();
    bar.title = item.title();
    bar.titleImageName = item.titleImageName();
    if (auto back = nav->backButtonTitle())
      bar.back = ScreenLayout::BarItem{*back, {}, true, false, [nav] { nav->popViewController(true); }};
    addBarItems(bar.left, item.leftBarButtonItem());
    addBarItems(bar.right, item.rightBarButtonItem());
    screen.navigationBar = std::move(bar);
    break;
  }

  // Only the innermost tab bar controller supplies the tabs.
  for (size_t i = chain.size(); i-- > 0;) {
    auto* tabs = dynamic_cast<TabBarController*>(chain[i]);
    if (!tabs) continue;
    for (size_t t = 0; t < tabs->viewControllers().size(); ++t) {
      const TabBarItem& item = tabs->viewControllers()[t]->tabBarItem();
      screen.tabs.push_back({item.title(), item.imageName(), t == tabs->selectedIndex(), [tabs, t] { tabs->userSelectedTab(t); }});
    }
    break;
  }

  for (View* view : leaf->subviews()) {
    if (view->isHidden()) continue;
    view->layout(screen);
    // A view that sets coverRest hides every view after it.
    if (screen.coverRest) break;
  }

  if (Application* app = Application::sharedIfAny()) screen.networkActivity = app->isNetworkActivityIndicatorVisible();
  if (!busy_.empty()) {
    screen.busyTitle = busy_.back()->title();
    // The dialog is added after the actions are stripped, so its buttons still work under a busy
    // overlay.
    stripActions(screen);
  }
  if (Dialog* dialog = visibleDialog()) {
    // The action holds a shared pointer, so choosing still reaches the dialog even after
    // removeDialog has dropped it from the stack.
    std::shared_ptr<Dialog> keep = dialog->shared_from_this();
    screen.dialog = ScreenLayout::Dialog{dialog->kind(), dialog->title(), dialog->message(), dialog->buttons(),
                                         dialog->cancelButtonIndex(), [keep](size_t i) { keep->choose(i); }};
  } else if (editMenu_.isVisible()) {
    screen.dialog = editMenu_.layout();
  }
  return screen;
}

Responder* Window::typingTarget() {
  if (!firstResponder_ || visibleDialog() || editMenu_.isVisible() || isBusy()) return nullptr;
  // The focused responder receives keys only while it is the input of an entry on the current
  // screen; a field on a screen that has been covered or popped gets nothing.
  ScreenLayout screen = layout();
  for (const auto& e : screen.content)
    if (e.input == firstResponder_) return firstResponder_;
  return nullptr;
}

void Window::typeText(std::string_view utf8) {
  if (Responder* target = typingTarget()) target->insertText(utf8);
}

void Window::deleteBackward() {
  if (Responder* target = typingTarget()) target->deleteBackward();
}

void Window::pressReturn() {
  if (Responder* target = typingTarget()) target->pressReturn();
}

bool Window::cancel() {
  if (Dialog* dialog = visibleDialog()) {
    // A dialog without a cancel button takes Escape and nothing underneath it is tried.
    if (!dialog->cancelButtonIndex()) return false;
    dialog->choose(*dialog->cancelButtonIndex());
    return true;
  }
  if (editMenu_.isVisible()) {
    editMenu_.hide();
    return true;
  }
  if (isBusy()) return false;
  ScreenLayout screen = layout();
  if (screen.cancelSearch) {
    screen.cancelSearch();
    return true;
  }
  if (screen.navigationBar && screen.navigationBar->back && screen.navigationBar->back->tap) {
    screen.navigationBar->back->tap();
    return true;
  }
  return false;
}

void Window::hierarchyChanged() {
  if (!visible_) return;
  // A call made from inside an appearance callback only asks for one more round.
  if (updating_) {
    updateAgain_ = true;
    return;
  }
  updating_ = true;
  for (int round = 0; round < kMaxAppearanceRounds; ++round) {
    updateAgain_ = false;
    std::vector<std::shared_ptr<ViewController>> now;
    for (ViewController* c : visibleControllers())
      if (auto shared = c->weak_from_this().lock()) now.push_back(std::move(shared));
    std::vector<std::shared_ptr<ViewController>> before;
    for (auto& weak : shown_)
      if (auto shared = weak.lock()) before.push_back(std::move(shared));
    auto contains = [](const auto& list, const std::shared_ptr<ViewController>& c) {
      return std::find(list.begin(), list.end(), c) != list.end();
    };
    shown_.assign(now.begin(), now.end());
    std::vector<std::shared_ptr<ViewController>> gone, came;
    // Going screens are taken innermost first and coming screens outermost first. Example: before
    // [nav, A] and now [nav, B] gives A will-disappear, B load and will-appear, A did-disappear, B
    // did-appear.
    for (auto it = before.rbegin(); it != before.rend(); ++it)
      if (!contains(now, *it)) gone.push_back(*it);
    for (auto& c : now)
      if (!contains(before, c)) came.push_back(c);
    for (auto& c : gone) c->viewWillDisappear(true);
    for (auto& c : came) {
      c->loadViewIfNeeded();
      c->viewWillAppear(true);
    }
    for (auto& c : gone) c->viewDidDisappear(true);
    for (auto& c : came) c->viewDidAppear(true);
    // After eight rounds, later changes are not reported until the next call.
    if (!updateAgain_) break;
  }
  updating_ = false;
}

}  // namespace corvane::platform
