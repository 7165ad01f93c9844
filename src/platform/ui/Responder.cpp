/*
 * Routes focus through the shared application's window. Each call looks up the application and
 * asks or tells its window who holds the focus. With no application, nothing can take the focus
 * and nothing holds it.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace corvane::platform {

bool Responder::becomeFirstResponder() {
  Application* app = Application::sharedIfAny();
  // False when no application exists or the window refuses this responder.
  return app && app->window().setFirstResponder(this);
}

void Responder::resignFirstResponder() {
  if (!isFirstResponder()) return;
  Application::sharedIfAny()->window().setFirstResponder(nullptr);
}

bool Responder::isFirstResponder() const {
  Application* app = Application::sharedIfAny();
  return app && app->window().firstResponder() == this;
}

// Does not check isFirstResponder first; it leaves that to the window's forgetResponder.
void Responder::resignIfFirst() {
  Application* app = Application::sharedIfAny();
  if (app) app->window().forgetResponder(this);
}

}  // namespace corvane::platform
