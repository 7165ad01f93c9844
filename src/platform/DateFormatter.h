#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Date.h"
#include "platform/TimeZone.h"

namespace corvane::platform {

// Formats and reads dates with the platform's date patterns, English names only.
//
// Pattern letters: y (yyyy four digits, yy the last two), M / MM (number),
// MMM / MMMM (short / full month name), d, dd, H, HH, h, hh, a (AM/PM), m, mm,
// s, ss, S… (fraction of a second), E…EEE / EEEE (short / full day name),
// Z…ZZZ (+0100), ZZZZZ (Z or +01:00), z (GMT or GMT+01:00). Text between
// single quotes is literal ('' is a quote); other characters are literal.
//
// Reading is strict: every part of the pattern must match and the whole text
// must be used. A zone in the text overrides the formatter's zone; a day name
// is read but not checked against the date.
class DateFormatter {
 public:
  explicit DateFormatter(std::string pattern, TimeZone zone = TimeZone::local());

  std::string stringFromDate(Date date) const;
  std::optional<Date> dateFromString(std::string_view text) const;

  const std::string& pattern() const { return pattern_; }
  const TimeZone& timeZone() const { return zone_; }

  // The forms the program uses.
  static constexpr char kShortDateTimePattern[] = "yyyy-MM-dd HH:mm";
  static constexpr char kTimestampPattern[] = "yyyy'-'MM'-'dd'T'HH':'mm':'ss'Z'";  // used in GMT
  static constexpr char kHTTPDatePattern[] = "EEE, dd MMM yyyy HH:mm:ss 'GMT'";     // used in GMT
  static constexpr char kRFC822Pattern[] = "EEE, dd MMM yyyy HH:mm:ss Z";
  static constexpr char kDescriptionPattern[] = "yyyy-MM-dd HH:mm:ss Z";

  // "Sun, 06 Nov 1994 08:49:37 GMT".
  static std::string httpDate(Date date);
  // The platform's default description of a date: year-month-day, 24-hour
  // time with seconds and the numeric zone offset, in the device's zone.
  static std::string description(Date date);

 private:
  struct Token {
    char letter;  // 0 for literal text
    int count;
    std::string literal;
  };
  void tokenize();

  std::string pattern_;
  TimeZone zone_;
  std::vector<Token> tokens_;
};

}  // namespace corvane::platform
