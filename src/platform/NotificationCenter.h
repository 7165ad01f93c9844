#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Notification.h"

namespace corvane::platform {

// Delivers notifications by name to registered observers, synchronously on the
// posting thread. An observer is an identity (usually `this` of the observing
// object) so that all of its registrations can be removed at once; it must do
// so before it goes away.
//
// Thread-safe. Removing any registration from inside a delivery (the observer
// itself or another one) takes effect at once: a removed registration is not
// called again, not even later in the delivery that is running.
class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process-wide centre everyone posts to.
  static NotificationCenter& defaultCenter();

  // Calls `callback` for notifications called `name` (an empty name: every
  // notification) whose object is `object` (null: any object).
  void addObserver(const void* observer, std::string name, const void* object, Callback callback);
  // Removes every registration of the observer.
  void removeObserver(const void* observer);
  // Removes the observer's registrations for that name and object; an empty
  // name or a null object matches every name or object.
  void removeObserver(const void* observer, const std::string& name, const void* object);

  void postNotification(const Notification& notification);
  void postNotificationName(const std::string& name, const void* object = nullptr, std::any userInfo = {});

 private:
  struct Registration;
  void removeMatching(const std::function<bool(const Registration&)>& matches);

  std::mutex mutex_;
  std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace corvane::platform
