#pragma once

#include <any>
#include <string>

namespace corvane::platform {

// One posted notification: its name, the object it concerns (an identity that
// observers may filter on; may be null) and optional extra information.
struct Notification {
  std::string name;
  const void* object = nullptr;
  std::any userInfo;
};

}  // namespace corvane::platform
