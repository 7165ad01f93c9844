/*
 * Checks DecimalNumber parsing of JSON number text against a table of expected parts and
 * conversions, numeric equality across different spellings, and refusal of text outside the number
 * grammar. Each table row is parsed with fromString and every accessor is compared to the row,
 * with the input text reported on any failure.
 */
#include "dropbox/json/DecimalNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

// One row: the input, the significand digits with leading and trailing zeros stripped, the power
// of ten, the sign, the canonical text, and the int64 and double readings.
struct DecimalCase {
  const char* text;
  const char* significand;
  int64_t exponent;
  bool negative;
  const char* stringValue;
  int64_t int64Value;
  double doubleValue;
};

// The rows trace edge cases: "2.50" becomes significand "25" with exponent -1 because the trailing
// zero moves into the exponent; zero has an empty significand and loses its sign; int64 readings
// truncate toward zero and clamp at the type's bounds, so 9223372036854775808 reads as the
// maximum; out-of-range doubles give infinity or a signed zero; and leading zeros in an exponent
// are accepted.
const DecimalCase kCases[] = {
    {"0", "", 0, false, "0", 0, 0.0},
    {"-0", "", 0, false, "0", 0, 0.0},
    {"0.000e5", "", 0, false, "0", 0, 0.0},
    {"-0.5e+3", "5", 2, true, "-500", -500, -500.0},
    {"1500", "15", 2, false, "1500", 1500, 1500.0},
    {"2.50", "25", -1, false, "2.5", 2, 2.5},
    {"-12.75", "1275", -2, true, "-12.75", -12, -12.75},
    {"0.001", "1", -3, false, "0.001", 0, 0.001},
    {"1E-2", "1", -2, false, "0.01", 0, 0.01},
    {"123e-1", "123", -1, false, "12.3", 12, 12.3},
    {"1.5e400", "15", 399, false, "1.5E+400", std::numeric_limits<int64_t>::max(),
     std::numeric_limits<double>::infinity()},
    {"-1e-400", "1", -400, true, "-1E-400", 0, -0.0},
    {"9223372036854775807", "9223372036854775807", 0, false, "9223372036854775807",
     std::numeric_limits<int64_t>::max(), 9223372036854775807.0},
    {"9223372036854775808", "9223372036854775808", 0, false, "9223372036854775808",
     std::numeric_limits<int64_t>::max(), 9223372036854775808.0},
    {"-9223372036854775808", "9223372036854775808", 0, true, "-9223372036854775808",
     std::numeric_limits<int64_t>::min(), -9223372036854775808.0},
    {"-99999999999999999999.9", "999999999999999999999", -1, true, "-99999999999999999999.9",
     std::numeric_limits<int64_t>::min(), -1e20},
    {"1e0000000000000000000001", "1", 1, false, "10", 10, 10.0},
};

TEST(DecimalNumber, ReadsExactValues) {
  for (const DecimalCase& c : kCases) {
    std::optional<DecimalNumber> number = DecimalNumber::fromString(c.text);
    ASSERT_TRUE(number.has_value()) << c.text;
    // text() keeps the input exactly as written, whatever the canonical form.
    EXPECT_EQ(number->text(), c.text);
    EXPECT_EQ(number->significand(), c.significand) << c.text;
    EXPECT_EQ(number->exponent(), c.exponent) << c.text;
    EXPECT_EQ(number->isNegative(), c.negative) << c.text;
    EXPECT_EQ(number->stringValue(), c.stringValue) << c.text;
    EXPECT_EQ(number->int64Value(), c.int64Value) << c.text;
    EXPECT_DOUBLE_EQ(number->doubleValue(), c.doubleValue) << c.text;
  }
}

TEST(DecimalNumber, EqualityIsNumeric) {
  EXPECT_EQ(*DecimalNumber::fromString("1.50"), *DecimalNumber::fromString("15e-1"));
  EXPECT_EQ(*DecimalNumber::fromString("-0"), *DecimalNumber::fromString("0.0"));
  EXPECT_EQ(*DecimalNumber::fromString("0"), DecimalNumber());
  EXPECT_FALSE(*DecimalNumber::fromString("-1") == *DecimalNumber::fromString("1"));
  EXPECT_FALSE(*DecimalNumber::fromString("1") == *DecimalNumber::fromString("10"));
}

// A leading plus, leading zeros, a bare point or exponent, surrounding space, hex, NaN, Infinity
// and exponents too large to hold all give no value.
TEST(DecimalNumber, RefusesTextOutsideTheGrammar) {
  for (const char* text : {"", "-", "+1", "01", "1.", ".5", "1e", "1e+", "1x", " 1", "0x10", "1e1000000000000000",
                           "1e-1000000000000000", "NaN", "Infinity"}) {
    EXPECT_FALSE(DecimalNumber::fromString(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace corvane
