#pragma once

#include "platform/Date.h"
#include "platform/TimeZone.h"

namespace corvane::platform {

// The Gregorian calendar in a time zone: splits dates into year, month, day,
// hour, minute and second and builds them back.
class Calendar {
 public:
  explicit Calendar(TimeZone zone = TimeZone::local()) : zone_(zone) {}
  // The calendar in the device's current time zone.
  static Calendar current() { return Calendar(TimeZone::local()); }

  DateComponents components(Date date) const;
  // Fields out of range carry over into the next larger one (month 13 is
  // January of the next year, day 0 the last day of the month before, minute
  // -1 the last minute of the hour before). A wall-clock time skipped by a
  // daylight-saving change moves forward by the length of the gap; one that
  // occurs twice means its first occurrence.
  Date dateFromComponents(const DateComponents& components) const;
  // 1 for Sunday to 7 for Saturday.
  int weekday(Date date) const;

  const TimeZone& timeZone() const { return zone_; }

  // Days since 1970-01-01 of a proleptic Gregorian date, any month and day
  // (normalised); and back.
  static int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);
  static void civilFromDays(int64_t days, int64_t& year, int& month, int& day);

 private:
  TimeZone zone_;
};

}  // namespace corvane::platform
