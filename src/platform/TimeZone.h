#pragma once

namespace corvane::platform {

class Date;

// A time zone: the device's current one (the process's TZ, else the system
// zone, read afresh each time so a changed TZ takes effect), or a fixed
// offset from GMT.
class TimeZone {
 public:
  static TimeZone local() { return TimeZone(true, 0); }
  static TimeZone gmt() { return TimeZone(false, 0); }
  static TimeZone fixed(int secondsFromGMT) { return TimeZone(false, secondsFromGMT); }

  // The zone's offset from GMT at that moment (daylight saving included).
  int secondsFromGMT(Date date) const;
  bool isLocal() const { return local_; }

  bool operator==(const TimeZone&) const = default;

 private:
  TimeZone(bool local, int offset) : local_(local), offset_(offset) {}
  bool local_;
  int offset_;
};

}  // namespace corvane::platform
