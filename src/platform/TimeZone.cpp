#include "platform/TimeZone.h"

#include <cmath>
#include <ctime>

#include "platform/Date.h"

namespace corvane::platform {

int TimeZone::secondsFromGMT(Date date) const {
  if (!local_) return offset_;
  // tzset() re-reads TZ; localtime_r alone may keep a zone read earlier.
  ::tzset();
  std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

}  // namespace corvane::platform
