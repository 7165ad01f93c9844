/*
 * Keeps the one process-wide application in an atomic pointer claimed by the constructor and
 * cleared by the destructor. Lifecycle callbacks fire only when the active flag really changes.
 * Background tasks live in a mutex-guarded map keyed by rising ids; at destruction every open
 * task's non-empty expiration handler runs before the pointer is cleared and the window destroyed.
 */
#include "platform/ui/Application.h"

#include <stdexcept>
#include <vector>

#include "platform/Log.h"
#include "platform/ui/Window.h"

namespace corvane::platform {
namespace {
// The application is process-wide, as the platform's is.
std::atomic<Application*> living{nullptr};
}  // namespace

Application::Application() : window_(std::make_unique<Window>()) {
  Application* expected = nullptr;
  // The exchange succeeds only while no application is registered, so a second constructor throws
  // and leaves the first one in place.
  if (!living.compare_exchange_strong(expected, this)) throw std::logic_error("an application exists already");
}

Application::~Application() {
  std::map<BackgroundTaskId, std::function<void()>> open;
  {
    std::lock_guard lock(tasksMutex_);
    // Handlers run after the lock is released, so one that calls endBackgroundTask does not block
    // on the mutex.
    open.swap(tasks_);
  }
  for (auto& [id, expire] : open)
    if (expire) expire();
  // Screens going away with the window find no application any more.
  living.store(nullptr);
  window_.reset();
}

Application& Application::shared() {
  Application* app = living.load();
  if (!app) throw std::logic_error("no application");
  return *app;
}

Application* Application::sharedIfAny() { return living.load(); }

void Application::finishLaunching() {
  if (delegate_) delegate_->didFinishLaunching(*this);
  // becomeActive returns early when already active, so a second launch does not call
  // didBecomeActive again.
  becomeActive();
}

void Application::resignActive() {
  if (!active_) return;
  active_ = false;
  if (delegate_) delegate_->willResignActive(*this);
}

void Application::becomeActive() {
  if (active_) return;
  active_ = true;
  if (delegate_) delegate_->didBecomeActive(*this);
}

bool Application::handOver(const std::string& url, const std::string& sourceApplication) {
  return delegate_ && delegate_->openURL(*this, url, sourceApplication);
}

void Application::openURL(const std::string& url) {
  logf("openURL: %s", url.c_str());
  if (urlHandler_) urlHandler_(url);
}

Application::BackgroundTaskId Application::beginBackgroundTask(std::function<void()> expirationHandler) {
  std::lock_guard lock(tasksMutex_);
  BackgroundTaskId id = nextTask_++;
  tasks_.emplace(id, std::move(expirationHandler));
  return id;
}

void Application::endBackgroundTask(BackgroundTaskId task) {
  std::lock_guard lock(tasksMutex_);
  tasks_.erase(task);
}

size_t Application::backgroundTaskCount() const {
  std::lock_guard lock(tasksMutex_);
  return tasks_.size();
}

}  // namespace corvane::platform
