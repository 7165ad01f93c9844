/*
 * Registers the overlay with the window while shown and removes it on dismiss or destruction; show
 * does nothing without an application.
 */
#include "platform/ui/BusyOverlay.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace corvane::platform {

BusyOverlay::~BusyOverlay() { dismiss(); }

void BusyOverlay::show() {
  Application* app = Application::sharedIfAny();
  if (shown_ || !app) return;
  shown_ = true;
  app->window().showBusy(this);
}

void BusyOverlay::dismiss() {
  if (!shown_) return;
  shown_ = false;
  if (Application* app = Application::sharedIfAny()) app->window().removeBusy(this);
}

}  // namespace corvane::platform
