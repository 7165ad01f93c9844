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
  // Also reads the KDBX 4 form: Base64 of a little-endian signed 64-bit
  // count of seconds since 0001-01-01 00:00:00 UTC (12 characters).
  // The writer's form: yyyy-MM-ddTHH:mm:ssZ in UTC.
  static std::string format(platform::Date date);
  // The KDBX 4 form.
  static std::string formatBinary(platform::Date date);
  // Whether the text is in the KDBX 4 form.
  static bool isBinary(std::string_view text);
};

}  // namespace corvane
