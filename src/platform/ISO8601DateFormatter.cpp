/*
 * Parses an ISO 8601 date with an optional time and zone in one left-to-right pass, using a small
 * cursor that consumes fixed-width digit groups and single marks. The fields are range-checked
 * only after the whole text has been consumed, and any leftover character rejects the text. The
 * written zone, or the caller's zone when none is written, turns the fields into a Date through
 * Calendar. Any fractional second is added last.
 */
#include "platform/ISO8601DateFormatter.h"

#include <cctype>

#include "platform/Calendar.h"

namespace corvane::platform {
namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ == text_.size(); }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  // Exactly `width` digits.
  std::optional<int> digits(size_t width) {
    // Fails without moving the cursor when fewer than width characters remain or any of them is
    // not a digit.
    if (pos_ + width > text_.size()) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < width; ++i) {
      char c = text_[pos_ + i];
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += width;
    return value;
  }
  // The fraction after a decimal mark, as a number below one.
  double fraction() {
    double value = 0, scale = 0.1;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      // Each digit is worth a tenth of the previous one, so ".25" adds 0.2 and then 0.05; a mark
      // followed by no digits gives 0.
      value += (text_[pos_++] - '0') * scale;
      scale /= 10;
    }
    return value;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<Date> ISO8601DateFormatter::dateFromString(std::string_view text, TimeZone zone) {
  Cursor in(text);
  auto year = in.digits(4);
  if (!year || !in.take('-')) return std::nullopt;
  auto month = in.digits(2);
  if (!month || !in.take('-')) return std::nullopt;
  auto day = in.digits(2);
  if (!day) return std::nullopt;
  DateComponents c{*year, *month, *day, 0, 0, 0};
  double fraction = 0;
  if (in.take('T')) {
    auto hour = in.digits(2);
    if (!hour || !in.take(':')) return std::nullopt;
    auto minute = in.digits(2);
    if (!minute || !in.take(':')) return std::nullopt;
    auto second = in.digits(2);
    if (!second) return std::nullopt;
    c.hour = *hour;
    c.minute = *minute;
    c.second = *second;
    if (in.take('.') || in.take(',')) fraction = in.fraction();
  }
  std::optional<TimeZone> parsedZone;
  if (in.take('Z')) {
    parsedZone = TimeZone::gmt();
  } else if (in.peek('+') || in.peek('-')) {
    // Consumes the sign that the peek above found.
    int sign = in.take('-') ? -1 : (in.take('+'), 1);
    auto hours = in.digits(2);
    if (!hours || *hours > 23) return std::nullopt;
    int minutes = 0;
    bool colon = in.take(':');
    // Minutes are optional: "+0530" and "+05:30" both give 19800 seconds and "+05" gives 18000,
    // but a colon without two digits after it fails.
    if (auto m = in.digits(2)) {
      minutes = *m;
    } else if (colon) {
      return std::nullopt;
    }
    if (minutes > 59) return std::nullopt;
    parsedZone = TimeZone::fixed(sign * (*hours * 3600 + minutes * 60));
  }
  if (!in.atEnd()) return std::nullopt;
  // A second of 60 passes this check, while hour, minute, month and day limits apply to every
  // input.
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.hour > 23 || c.minute > 59 || c.second > 60) return std::nullopt;
  // The month's length is the distance in days between its first day and the next month's first
  // day, e.g. 29 for February 2024.
  if (c.day > Calendar::daysFromCivil(c.year, c.month + 1, 1) - Calendar::daysFromCivil(c.year, c.month, 1)) {
    return std::nullopt;
  }
  return Calendar(parsedZone.value_or(zone)).dateFromComponents(c).dateByAddingTimeInterval(fraction);
}

}  // namespace corvane::platform
