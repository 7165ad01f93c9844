#pragma once

#include <compare>
#include <cstdint>

namespace corvane::platform {

// An absolute point in time, like the platform's date objects: seconds since
// 1970-01-01 00:00:00 UTC, with fractions.
class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

  static Date now();
  // The platform's "distant future" (year 4001), used for "never".
  static constexpr Date distantFuture() { return Date(64092211200.0); }

  constexpr double timeIntervalSince1970() const { return seconds_; }

  // The platform's reference date is 2001-01-01 00:00:00 UTC.
  static constexpr double kReferenceDateSince1970 = 978307200.0;
  static constexpr Date dateWithTimeIntervalSinceReferenceDate(double seconds) {
    return Date(seconds + kReferenceDateSince1970);
  }
  constexpr double timeIntervalSinceReferenceDate() const { return seconds_ - kReferenceDateSince1970; }
  constexpr double timeIntervalSinceDate(Date other) const { return seconds_ - other.seconds_; }
  constexpr Date dateByAddingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }
  constexpr auto operator<=>(const Date&) const = default;

 private:
  double seconds_ = 0;
};

// Calendar fields of a date in the Gregorian calendar.
struct DateComponents {
  int64_t year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Conversions in the device's current time zone (the process's TZ) and in UTC.
// Fields out of range are normalised the way the platform calendar does
// (month 13 is January of the next year, day 0 the last day of the month before).
DateComponents localComponents(Date date);
Date dateFromLocalComponents(const DateComponents& components);
DateComponents utcComponents(Date date);
Date dateFromUtcComponents(const DateComponents& components);

}  // namespace corvane::platform
