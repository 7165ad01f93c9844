#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/EditMenu.h"
#include "platform/ui/ScreenLayout.h"

namespace corvane::platform {

class BusyOverlay;
class Dialog;
class Responder;
class ViewController;

// The application's window: the root screen, the screens presented over it,
// dialogs, busy overlays, the edit menu and the keyboard focus. It tells the
// screens when they appear and disappear, and builds the layout a front end
// draws. Main thread only.
class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void setRootViewController(std::shared_ptr<ViewController> root);
  ViewController* rootViewController() const { return root_.get(); }
  // From now on the screens hear of appearing and disappearing.
  void makeKeyAndVisible();
  bool isVisible() const { return visible_; }

  // The screens from the top-most presented one down to the screen shown
  // inside all its containers (the last one).
  std::vector<ViewController*> visibleControllers() const;
  ViewController* visibleViewController() const;

  // Focus.
  Responder* firstResponder() const { return firstResponder_; }
  // Moves the focus (nullptr: nobody); false when the responder refuses it.
  bool setFirstResponder(Responder* responder);
  // A responder going away: drop it without callbacks.
  void forgetResponder(Responder* responder);

  // Overlays.
  void showDialog(std::shared_ptr<Dialog> dialog);
  void removeDialog(Dialog* dialog);
  // The dialog the user sees (the latest shown), if any.
  Dialog* visibleDialog() const;
  void showBusy(BusyOverlay* overlay);
  void removeBusy(BusyOverlay* overlay);
  bool isBusy() const { return !busy_.empty(); }
  EditMenu& editMenu() { return editMenu_; }

  // What is on screen now, with its actions.
  ScreenLayout layout();

  // The user's keys. Typing, Backspace and Return go to the focused field when
  // it is on screen; they do nothing while a dialog, the edit menu or a busy
  // overlay is up.
  void typeText(std::string_view utf8);
  void deleteBackward();
  void pressReturn();
  // Escape: cancels the dialog or menu, else ends a search, else goes back one
  // screen; false when there was nothing to do.
  bool cancel();

  // A screen was pushed, popped, presented, dismissed or its tab changed.
  void hierarchyChanged();

 private:
  Responder* typingTarget();

  std::shared_ptr<ViewController> root_;
  bool visible_ = false;
  Responder* firstResponder_ = nullptr;
  std::vector<std::shared_ptr<Dialog>> dialogs_;
  std::vector<BusyOverlay*> busy_;
  EditMenu editMenu_;
  std::vector<std::weak_ptr<ViewController>> shown_;
  bool updating_ = false;
  bool updateAgain_ = false;
};

}  // namespace corvane::platform
