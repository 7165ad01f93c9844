#include "dropbox/oauth/URIPercentEscapes.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct EscapeCase {
  const char* text;
  const char* escaped;
};

const EscapeCase kCases[] = {
    // Unreserved characters stay as they are.
    {"AZaz09-._~", "AZaz09-._~"},
    {"", ""},
    // Everything else is escaped with upper-case hex digits.
    {" ", "%20"},
    {"&", "%26"},
    {"=", "%3D"},
    {"+", "%2B"},
    {"%", "%25"},
    {":/?=,!$&'()*+;[]@#", "%3A%2F%3F%3D%2C%21%24%26%27%28%29%2A%2B%3B%5B%5D%40%23"},
    {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
    {"\t\n\r", "%09%0A%0D"},
    // The worked values of RFC 5849 3.4.1.3.
    {"r b", "r%20b"},
    {"=%3D", "%3D%253D"},
    {"c@", "c%40"},
    {"2 q", "2%20q"},
    // Non-ASCII letters: their UTF-8 bytes.
    {"\xC3\xA9", "%C3%A9"},
    {"\xE2\x82\xAC", "%E2%82%AC"},
    {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
    // Form C first: e + combining acute becomes the single letter.
    {"e\xCC\x81", "%C3%A9"},
    {"\xE2\x84\xAB", "%C3%85"},  // ANGSTROM SIGN is Å in form C
    {"\xEF\xAC\x81", "%EF%AC%81"},  // the ligature fi is not changed by form C
};

TEST(URIPercentEscapes, EncodesAsOAuthRequires) {
  for (const EscapeCase& c : kCases) {
    EXPECT_EQ(stringByAddingURIPercentEscapes(c.text), c.escaped) << c.text;
  }
}

TEST(URIPercentEscapes, EncodesEveryByteOfTextThatIsNotUtf8) {
  EXPECT_EQ(stringByAddingURIPercentEscapes(std::string("a\0", 2)), "a%00");
  EXPECT_EQ(stringByAddingURIPercentEscapes("a\xFF\xC3"), "a%FF%C3");
  EXPECT_EQ(stringByAddingURIPercentEscapes("e\xCC\x81\xFF"), "%C3%A9%FF");
}

}  // namespace
}  // namespace corvane
