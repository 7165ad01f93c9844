/*
 * Shows a dialog by handing the window a shared pointer to it; choose and dismiss take it off the
 * window first, then choose calls clicked and didDismiss while dismiss calls only didDismiss.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace corvane::platform {

void Dialog::show() {
  Application* app = Application::sharedIfAny();
  if (!app || visible_) return;
  visible_ = true;
  app->window().showDialog(shared_from_this());
}

void Dialog::choose(size_t index) {
  // An out-of-range index is ignored and the dialog stays up.
  if (!visible_ || index >= buttons_.size()) return;
  auto self = shared_from_this();  // the window drops its reference below
  visible_ = false;
  if (Application* app = Application::sharedIfAny()) app->window().removeDialog(this);
  clicked(index);
  didDismiss(index);
}

void Dialog::dismiss(size_t index) {
  if (!visible_) return;
  auto self = shared_from_this();
  visible_ = false;
  if (Application* app = Application::sharedIfAny()) app->window().removeDialog(this);
  didDismiss(index);
}

}  // namespace corvane::platform
