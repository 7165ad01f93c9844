#pragma once

#include <optional>
#include <string_view>

#include "platform/Date.h"
#include "platform/TimeZone.h"

namespace corvane::platform {

// Reads ISO 8601 calendar dates with an optional time of day:
// yyyy-MM-dd, optionally "T" and HH:mm:ss (with an optional fraction after a
// dot or comma), optionally a zone: "Z", or "+" / "-" and hours with optional
// minutes, with or without ":". Without a zone the given zone applies.
class ISO8601DateFormatter {
 public:
  static std::optional<Date> dateFromString(std::string_view text, TimeZone zone = TimeZone::local());
};

}  // namespace corvane::platform
