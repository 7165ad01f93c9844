#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// An arbitrary-precision decimal number built from the exact text of a JSON
// number: a sign, the significant digits and a power of ten. Nothing is
// rounded; the value is exactly the one the text spells.
class DecimalNumber {
 public:
  // Zero.
  DecimalNumber();

  // Reads text of the JSON number grammar: an optional "-", "0" or digits
  // without a leading zero, an optional fraction and an optional exponent.
  // Absent when the text is not such a number, or when its exponent lies
  // beyond +/-10^15 (the text would then spell a number no one can use).
  static std::optional<DecimalNumber> fromString(std::string_view text);

  // The text the number was built from, unchanged ("-0.5e+3").
  const std::string& text() const { return text_; }

  bool isZero() const { return significand_.empty(); }
  // True for numbers below zero; "-0" is zero and not negative.
  bool isNegative() const { return negative_; }
  // The significant digits without leading or trailing zeros ("" for zero)
  // and the power of ten they are scaled by: -0.5e+3 is "5" and 2.
  const std::string& significand() const { return significand_; }
  int64_t exponent() const { return exponent_; }

  // A canonical text: plain notation ("-500", "0.25") where that stays
  // short, otherwise scientific ("1.5E+400").
  std::string stringValue() const;
  // The nearest double; beyond its range +/-infinity or zero.
  double doubleValue() const;
  // The integer part (towards zero), clamped to the range of int64_t.
  int64_t int64Value() const;

  // Numeric equality: 1.50 equals 1.5e0, -0 equals 0.
  bool operator==(const DecimalNumber& other) const {
    return negative_ == other.negative_ && exponent_ == other.exponent_ && significand_ == other.significand_;
  }

 private:
  std::string text_;
  bool negative_ = false;
  std::string significand_;
  int64_t exponent_ = 0;
};

}  // namespace corvane
