#include "platform/Calendar.h"

#include <cmath>

namespace corvane::platform {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Seconds since 1970 of the wall-clock fields read as if they were UTC.
int64_t wallClockSeconds(const DateComponents& c) {
  int64_t days = Calendar::daysFromCivil(c.year, c.month, c.day);
  return days * kSecondsPerDay + int64_t{c.hour} * 3600 + int64_t{c.minute} * 60 + c.second;
}

}  // namespace

// Howard Hinnant's days-from-civil algorithm, with the month normalised first.
int64_t Calendar::daysFromCivil(int64_t year, int64_t month, int64_t day) {
  year += floorDiv(month - 1, 12);
  month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;  // 1..12
  year -= month <= 2;
  int64_t era = floorDiv(year, 400);
  int64_t yoe = year - era * 400;
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + (day - 1);
}

void Calendar::civilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  days += 719468;
  int64_t era = floorDiv(days, 146097);
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2);
}

DateComponents Calendar::components(Date date) const {
  int64_t t = static_cast<int64_t>(std::floor(date.timeIntervalSince1970())) + zone_.secondsFromGMT(date);
  int64_t days = floorDiv(t, kSecondsPerDay);
  int64_t secondOfDay = t - days * kSecondsPerDay;
  DateComponents c;
  civilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(secondOfDay / 3600);
  c.minute = static_cast<int>(secondOfDay / 60 % 60);
  c.second = static_cast<int>(secondOfDay % 60);
  return c;
}

Date Calendar::dateFromComponents(const DateComponents& components) const {
  int64_t wall = wallClockSeconds(components);
  if (!zone_.isLocal()) return Date(static_cast<double>(wall - zone_.secondsFromGMT(Date())));
  // The offsets in force a day before and a day after cover any daylight-saving
  // change near this wall-clock time.
  int before = zone_.secondsFromGMT(Date(static_cast<double>(wall - kSecondsPerDay)));
  int after = zone_.secondsFromGMT(Date(static_cast<double>(wall + kSecondsPerDay)));
  auto validWith = [&](int offset) {
    return zone_.secondsFromGMT(Date(static_cast<double>(wall - offset))) == offset;
  };
  bool beforeValid = validWith(before);
  bool afterValid = validWith(after);
  if (beforeValid && afterValid) return Date(static_cast<double>(std::min(wall - before, wall - after)));
  if (beforeValid) return Date(static_cast<double>(wall - before));
  if (afterValid) return Date(static_cast<double>(wall - after));
  // In a gap: read the time with the offset before the change, which lands
  // the same distance past the change.
  return Date(static_cast<double>(wall - before));
}

int Calendar::weekday(Date date) const {
  DateComponents c = components(date);
  int64_t days = daysFromCivil(c.year, c.month, c.day);
  // 1970-01-01 was a Thursday (5).
  return static_cast<int>((days % 7 + 7 + 4) % 7) + 1;
}

}  // namespace corvane::platform
