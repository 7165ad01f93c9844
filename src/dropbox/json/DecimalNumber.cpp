/*
 * Turns the exact text of a JSON number into a sign, significant digits and a power of ten, and
 * reads it back as canonical text, a double or a clamped int64_t. fromString normalises once, so
 * the other methods rely on a significand without leading or trailing zeros.
 */
#include "dropbox/json/DecimalNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace corvane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents at or beyond this magnitude are refused: no JSON answer the
// system reads needs them, and refusing keeps every computation in range.
constexpr int64_t kExponentLimit = 1'000'000'000'000'000;  // 10^15

// Plain notation is used while it needs no more than this many zeros.
constexpr int64_t kPlainZeroLimit = 32;

}  // namespace

DecimalNumber::DecimalNumber() : text_("0") {}

std::optional<DecimalNumber> DecimalNumber::fromString(std::string_view text) {
  size_t pos = 0;
  const size_t n = text.size();
  DecimalNumber number;
  number.text_ = std::string(text);

  bool negative = false;
  if (pos < n && text[pos] == '-') {
    negative = true;
    ++pos;
  }
  const size_t integerStart = pos;
  // A leading zero stands alone: in "01" the 1 is left over, and the final pos != n check refuses
  // the text.
  if (pos < n && text[pos] == '0') {
    ++pos;
  } else {
    while (pos < n && isDigit(text[pos])) ++pos;
  }
  if (pos == integerStart) return std::nullopt;
  std::string_view integerDigits = text.substr(integerStart, pos - integerStart);

  std::string_view fractionDigits;
  if (pos < n && text[pos] == '.') {
    const size_t start = ++pos;
    while (pos < n && isDigit(text[pos])) ++pos;
    if (pos == start) return std::nullopt;
    fractionDigits = text.substr(start, pos - start);
  }

  int64_t exponent = 0;
  if (pos < n && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exponentNegative = false;
    if (pos < n && (text[pos] == '+' || text[pos] == '-')) exponentNegative = text[pos++] == '-';
    const size_t start = pos;
    while (pos < n && text[pos] == '0') ++pos;
    // Leading exponent zeros were skipped just above, so only significant exponent digits count
    // toward the 10^15 limit.
    while (pos < n && isDigit(text[pos])) {
      exponent = exponent * 10 + (text[pos] - '0');
      if (exponent >= kExponentLimit) return std::nullopt;
      ++pos;
    }
    if (pos == start) return std::nullopt;
    if (exponentNegative) exponent = -exponent;
  }
  if (pos != n) return std::nullopt;

  // All digits in a row, scaled so the last one sits at 10^0.
  std::string digits;
  digits.reserve(integerDigits.size() + fractionDigits.size());
  digits.append(integerDigits).append(fractionDigits);
  // "-12.50e1" gives digits "1250" and exponent 1 - 2 = -1.
  exponent -= static_cast<int64_t>(fractionDigits.size());

  const size_t firstNonZero = digits.find_first_not_of('0');
  // Every spelling of zero, "-0.0e5" included, returns with negative_ false and an empty
  // significand.
  if (firstNonZero == std::string::npos) return number;  // zero, whatever its spelling
  const size_t lastNonZero = digits.find_last_not_of('0');
  // Trailing zeros move into the exponent: "1250" with -1 becomes "125" with 0.
  exponent += static_cast<int64_t>(digits.size() - 1 - lastNonZero);
  number.significand_ = digits.substr(firstNonZero, lastNonZero - firstNonZero + 1);
  number.exponent_ = exponent;
  number.negative_ = negative;
  return number;
}

std::string DecimalNumber::stringValue() const {
  if (isZero()) return "0";
  std::string out = negative_ ? "-" : "";
  const int64_t digitCount = static_cast<int64_t>(significand_.size());
  const int64_t pointPosition = digitCount + exponent_;  // digits before the decimal point
  if (exponent_ >= 0 && exponent_ <= kPlainZeroLimit) {
    out += significand_;
    out.append(static_cast<size_t>(exponent_), '0');
  } else if (exponent_ < 0 && pointPosition > 0) {
    out.append(significand_, 0, static_cast<size_t>(pointPosition));
    out += '.';
    out.append(significand_, static_cast<size_t>(pointPosition));
  } else if (exponent_ < 0 && -pointPosition <= kPlainZeroLimit) {
    out += "0.";
    out.append(static_cast<size_t>(-pointPosition), '0');
    out += significand_;
  } else {
    // "15" with exponent 399 gives "1.5E+400"; a single digit gets no point.
    out += significand_[0];
    if (digitCount > 1) {
      out += '.';
      out.append(significand_, 1);
    }
    const int64_t scientific = pointPosition - 1;
    out += scientific < 0 ? "E-" : "E+";
    out += std::to_string(scientific < 0 ? -scientific : scientific);
  }
  return out;
}

double DecimalNumber::doubleValue() const {
  if (isZero()) return 0.0;
  double value = 0;
  // On result_out_of_range, from_chars leaves value unmodified, so the sign and size are decided
  // from the digits below.
  const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Digits before the point mean too large (infinity); otherwise too small (zero).
    const bool huge = static_cast<int64_t>(significand_.size()) + exponent_ > 0;
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative_) value = -value;
  }
  return value;
}

int64_t DecimalNumber::int64Value() const {
  // Digits before the point; "5" with exponent -1 has 0 of them and yields 0.
  const int64_t integerDigits = static_cast<int64_t>(significand_.size()) + exponent_;
  if (isZero() || integerDigits <= 0) return 0;
  // The magnitude may reach 2^63 for the most negative value.
  const uint64_t limit = negative_ ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  for (int64_t i = 0; i < integerDigits; ++i) {
    // Positions past the significand are zeros from the exponent: "12" with exponent 2 gives 1200.
    const uint64_t digit = i < static_cast<int64_t>(significand_.size()) ? uint64_t(significand_[i] - '0') : 0;
    // Clamps once magnitude*10+digit would pass limit; as the first digit is never 0, this happens
    // within 20 steps even for a huge exponent.
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (!negative_) return static_cast<int64_t>(magnitude);
  // 2^63 cannot be negated in int64_t, so that magnitude maps straight to the minimum.
  return magnitude == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
}

}  // namespace corvane
