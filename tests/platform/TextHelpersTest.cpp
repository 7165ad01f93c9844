// The small text helpers every network library shares: hexadecimal,
// percent-encoding, UTF-8 validation, character-set conversion and
// constant-time comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ConstantTime.h"
#include "platform/Hex.h"
#include "platform/IconvConverter.h"
#include "platform/PercentEncoding.h"
#include "platform/Utf8.h"

namespace corvane::platform {
namespace {

// toHex writes two digits per byte, lower case by default; hexDigitValue returns -1 for characters
// just outside the digit and letter ranges, such as '/' and ':' around '0'–'9', and '@' and '`'
// just before 'A' and 'a'.
TEST(Hex, BothCasesAndDigitValues) {
  std::vector<uint8_t> bytes{0x00, 0x7F, 0xAB, 0xFF};
  EXPECT_EQ(toHex(bytes), "007fabff");
  EXPECT_EQ(toHex(bytes, HexCase::kUpper), "007FABFF");
  EXPECT_EQ(toHex({}), "");
  EXPECT_EQ(hexDigitValue('7'), 7);
  EXPECT_EQ(hexDigitValue('c'), 12);
  EXPECT_EQ(hexDigitValue('F'), 15);
  for (char c : {'g', 'G', '/', ':', '@', '`', ' '}) EXPECT_EQ(hexDigitValue(c), -1) << c;
}

TEST(PercentEncoding, EncodesAllButUnreservedAndDecodesOnlyWholeEscapes) {
  // Only letters, digits and - . _ ~ pass unchanged; every other byte, including each byte of a
  // multi-byte UTF-8 character, becomes %XX in upper case.
  EXPECT_EQ(percentEncode("a-b.c_d~e f/g%h\xC3\xA9"), "a-b.c_d~e%20f%2Fg%25h%C3%A9");
  // With a predicate, only the characters it accepts stay literal: here 'a' and ' ' stay, while
  // '~', 'b' and 'c' are escaped.
  EXPECT_EQ(percentEncode("a~b c", [](char c) { return c == 'a' || c == ' '; }), "a%7E%62 %63");
  struct Case {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"%41%62c", "Abc"}, {"100%", "100%"},     {"%4", "%4"},      {"%zz%41", "%zzA"},
      {"%%41", "%A"},     {"a%2fb", "a/b"},
  };
  // A % not followed by two hex digits is copied as is and scanning goes on after it: in "%%41"
  // the first % stays and "%41" becomes A.
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.text), std::string(c.decoded)) << c.text;
  // %00 decodes to a real NUL byte, so the expected string is built with an explicit length.
  EXPECT_EQ(percentDecode("%00x"), std::string("\0x", 2));
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // Round trip over all 256 byte values.
  EXPECT_EQ(percentDecode(percentEncode(all)), all);
}

TEST(Utf8, AcceptsWellFormedAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},                  // é
      {"\xE2\x82\xAC", true},              // €
      {"\xF0\x9F\x94\x91", true},          // 🔑
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"\xC3", false},                     // cut short
      {"\xE2\x82", false},                 // cut short
      {"\x80", false},                     // continuation without lead
      {"\xC0\xAF", false},                 // overlong "/"
      {"\xE0\x80\xAF", false},             // overlong "/"
      {"\xED\xA0\x80", false},             // surrogate
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},     // five-byte form
      {"ok\xC3\xA9\xC3(", false},          // bad continuation after good text
  };
  // A failing case is printed in hex, since most inputs are not printable.
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << toHex({reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()});
}

TEST(IconvConverter, ConvertsFailsOrSkips) {
  IconvConverter latin1("ISO-8859-1", "UTF-8");
  ASSERT_TRUE(latin1.valid());
  // é is one byte in Latin-1 and two in UTF-8.
  EXPECT_EQ(latin1.convert(std::string_view("caf\xE9")), "caf\xC3\xA9");
  // Long input crosses the converter's output chunks.
  std::string longText(10000, '\xE9');
  auto converted = latin1.convert(longText);
  ASSERT_TRUE(converted);
  // 10000 Latin-1 é bytes become 20000 UTF-8 bytes.
  EXPECT_EQ(converted->size(), 20000u);

  IconvConverter toAscii("UTF-8", "ASCII");
  // A character with no ASCII form makes the conversion fail, giving an empty optional.
  EXPECT_FALSE(toAscii.convert(std::string_view("caf\xC3\xA9")));
  IconvConverter fromUtf8("UTF-8", "UTF-8");
  // kSkip drops the invalid 0xFF byte and converts the rest.
  EXPECT_EQ(fromUtf8.convert(std::string_view("a\xFF" "b"), IconvConverter::Invalid::kSkip), "ab");

  // An unknown charset leaves the converter invalid, and its convert then fails rather than
  // producing output.
  EXPECT_FALSE(IconvConverter("NO-SUCH-CHARSET", "UTF-8").valid());
  EXPECT_FALSE(IconvConverter("NO-SUCH-CHARSET", "UTF-8").convert(std::string_view("x")));
  EXPECT_TRUE(IconvConverter::knows("UTF-16LE"));
  EXPECT_FALSE(IconvConverter::knows("NO-SUCH-CHARSET"));
}

TEST(ConstantTime, EqualOnlyWhenLengthAndEveryByteMatch) {
  EXPECT_TRUE(equalInConstantTime("", ""));
  EXPECT_TRUE(equalInConstantTime("secret", "secret"));
  EXPECT_FALSE(equalInConstantTime("secret", "secreT"));
  EXPECT_FALSE(equalInConstantTime("Secret", "secret"));
  // Inputs that differ only in length are unequal.
  EXPECT_FALSE(equalInConstantTime("secret", "secret!"));
  EXPECT_FALSE(equalInConstantTime("secret", ""));
}

}  // namespace
}  // namespace corvane::platform
