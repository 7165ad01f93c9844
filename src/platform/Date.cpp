/*
 * Converts between Date and calendar fields through the C library: system_clock gives now(),
 * localtime_r and mktime work in the process's time zone, gmtime_r and timegm in UTC. fromTm and
 * toTm translate tm's 1900-based year and 0-based month, and mktime or timegm normalise
 * out-of-range fields.
 */
#include "platform/Date.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace corvane::platform {
namespace {

DateComponents fromTm(const std::tm& tm) {
  DateComponents c;
  c.year = static_cast<int64_t>(tm.tm_year) + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  return c;
}

std::tm toTm(const DateComponents& c) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(c.year - 1900);
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  // -1 lets mktime decide whether daylight saving is in force at that wall-clock time.
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace

Date Date::now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return Date(std::chrono::duration<double>(since).count());
}

DateComponents localComponents(Date date) {
  // Flooring drops fractions and rounds negative times down: -0.5 becomes -1.
  std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
  std::tm tm{};
  localtime_r(&t, &tm);
  return fromTm(tm);
}

Date dateFromLocalComponents(const DateComponents& components) {
  std::tm tm = toTm(components);
  std::time_t t = std::mktime(&tm);
  return Date(static_cast<double>(t));
}

DateComponents utcComponents(Date date) {
  std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fromTm(tm);
}

Date dateFromUtcComponents(const DateComponents& components) {
  std::tm tm = toTm(components);
  tm.tm_isdst = 0;
  std::time_t t = timegm(&tm);
  return Date(static_cast<double>(t));
}

}  // namespace corvane::platform
