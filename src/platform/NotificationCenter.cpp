/*
 * Keeps registrations as shared entries in a list guarded by a mutex. Posting copies the matching
 * entries under the lock and calls them after releasing it. Removal erases entries and clears
 * their active flag, and the delivery loop checks that flag before each call. An entry removed
 * during a delivery is therefore skipped even though the copied list still holds it.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace corvane::platform {

struct NotificationCenter::Registration {
  const void* observer;
  std::string name;
  const void* object;
  Callback callback;
  // Atomic because removal writes it under the mutex while a delivery on another thread reads it
  // without the lock.
  std::atomic<bool> active{true};

  bool accepts(const Notification& notification) const {
    // Example: a registration with name "A" and a null object accepts "A" posted for any object,
    // and nothing else.
    return (name.empty() || name == notification.name) && (!object || object == notification.object);
  }
};

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: background threads may still post while the process exits.
  static auto* center = new NotificationCenter;
  return *center;
}

void NotificationCenter::addObserver(const void* observer, std::string name, const void* object,
                                     Callback callback) {
  auto registration = std::make_shared<Registration>();
  registration->observer = observer;
  registration->name = std::move(name);
  registration->object = object;
  registration->callback = std::move(callback);
  std::lock_guard lock(mutex_);
  registrations_.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(const void* observer) {
  removeMatching([observer](const Registration& r) { return r.observer == observer; });
}

// Uses the same empty/null wildcard rules as accepts, applied to the registration's own fields,
// and the observer must match exactly.
void NotificationCenter::removeObserver(const void* observer, const std::string& name, const void* object) {
  removeMatching([&](const Registration& r) {
    return r.observer == observer && (name.empty() || r.name == name) && (!object || r.object == object);
  });
}

void NotificationCenter::removeMatching(const std::function<bool(const Registration&)>& matches) {
  std::lock_guard lock(mutex_);
  std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
    if (!matches(*r)) return false;
    r->active = false;
    return true;
  });
}

void NotificationCenter::postNotification(const Notification& notification) {
  // Deliver to the registrations present when posting began, without holding
  // the lock, so callbacks may add and remove observers and post again.
  std::vector<std::shared_ptr<Registration>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& r : registrations_) {
      if (r->accepts(notification)) targets.push_back(r);
    }
  }
  for (const auto& r : targets) {
    // The shared_ptr copy in targets keeps the registration alive even if it has been erased from
    // registrations_ meanwhile.
    if (r->active) r->callback(notification);
  }
}

void NotificationCenter::postNotificationName(const std::string& name, const void* object, std::any userInfo) {
  postNotification(Notification{name, object, std::move(userInfo)});
}

}  // namespace corvane::platform
