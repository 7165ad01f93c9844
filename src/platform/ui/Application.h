#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace corvane::platform {

class Application;
class Window;

// The application's callbacks from the platform.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void didFinishLaunching(Application&) {}
  virtual void willResignActive(Application&) {}
  virtual void didBecomeActive(Application&) {}
  // Another application handed a file over; true when it was taken.
  virtual bool openURL(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/) { return false; }
};

// The application object: its window, whether it is active, opening
// addresses outside the application, and background task time. There is one
// at a time in a process; it is reached through shared().
class Application {
 public:
  using BackgroundTaskId = uint64_t;
  static constexpr BackgroundTaskId kInvalidBackgroundTask = 0;
  using URLHandler = std::function<void(const std::string& url)>;

  Application();  // throws std::logic_error when another one exists
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The living application; shared() throws std::logic_error when there is none.
  static Application& shared();
  static Application* sharedIfAny();

  Window& window() { return *window_; }
  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }

  // Lifecycle, driven by the front end: launching ends with the application active.
  void finishLaunching();
  void resignActive();
  void becomeActive();
  bool isActive() const { return active_; }
  // A file handed over by another application (a file URL), for the delegate.
  bool handOver(const std::string& url, const std::string& sourceApplication);

  // Opens the address outside the application (a browser): the front end's
  // handler does it; without one it is only logged.
  void openURL(const std::string& url);
  void setURLHandler(URLHandler handler) { urlHandler_ = std::move(handler); }

  // The indicator that network requests are under way; any thread.
  void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_.store(visible); }
  bool isNetworkActivityIndicatorVisible() const { return networkActivity_.load(); }

  // Asks for time to finish work in the background; any thread. A desktop
  // program is never suspended, so the expiration handler is kept but only
  // runs if the application ends while the task is still open.
  BackgroundTaskId beginBackgroundTask(std::function<void()> expirationHandler);
  void endBackgroundTask(BackgroundTaskId task);
  size_t backgroundTaskCount() const;

 private:
  std::unique_ptr<Window> window_;
  ApplicationDelegate* delegate_ = nullptr;
  bool active_ = false;
  URLHandler urlHandler_;
  std::atomic<bool> networkActivity_{false};
  mutable std::mutex tasksMutex_;
  BackgroundTaskId nextTask_ = 1;
  std::map<BackgroundTaskId, std::function<void()>> tasks_;
};

}  // namespace corvane::platform
