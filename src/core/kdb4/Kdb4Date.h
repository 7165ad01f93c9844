#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Date.h"

namespace corvane {

// Time stamps of KDBX documents, held as text.
class Kdb4Date {
 public:
  // Reads ISO 8601 calendar text: yyyy-MM-dd, optionally "T" and HH:mm:ss
  // (with optional fractions of a second), optionally a zone: "Z", or "+"/"-"
  // with hours and optional minutes (with or without ":"). Without a zone the
  // device's time zone applies. nullopt when the text is not such a date.
  static std::optional<platform::Date> parse(std::string_view text);
  // The writer's form: yyyy-MM-ddTHH:mm:ssZ in UTC.
  static std::string format(platform::Date date);
};

}  // namespace corvane
