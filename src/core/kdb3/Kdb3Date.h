#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Date.h"

namespace corvane {

// KDB 1.x time stamps. In memory: 7 bytes (year / 100, year % 100, month,
// day, hour, minute, second) of local wall-clock time. In the file: 5 bytes
// packing year 14 bits, month 4, day 5, hour 5, minute 6, second 6.
class Kdb3Date {
 public:
  using Stamp = std::array<uint8_t, 7>;
  using Packed = std::array<uint8_t, 5>;

  // 2999-12-28 23:59:59: the item never expires.
  static constexpr Stamp kNeverExpires = {29, 99, 12, 28, 23, 59, 59};

  static void date(uint8_t* stamp, const uint8_t* packed);           // date:fromPacked:
  static void dateToPacked(const uint8_t* stamp, uint8_t* packed);   // date:ToPacked:
  static void date(uint8_t* stamp, platform::Date date);             // date:fromNSDate:
  // The platform date of a stamp in the device's calendar and time zone.
  static platform::Date toDate(const uint8_t* stamp);
  // An expiry stamp as a date; nullopt for the "never expires" stamp.
  static std::optional<platform::Date> expiryOf(const Stamp& stamp);
  // Stores the date, or the "never expires" stamp for nullopt.
  static void setExpiry(Stamp& stamp, std::optional<platform::Date> date);
};

}  // namespace corvane
