/*
 * Checks JsonParser against tables of accepted and refused documents. objectWithString accepts
 * only a top-level array or object and fragmentWithString any single value. After a call,
 * errorTrace holds the errors from innermost to outermost, each enclosing construct adding one
 * that names the previous as its underlying error, and the next call empties it. Further tests
 * cover the depth limit, documents too deep for recursion, and truncated or damaged input.
 */
#include "dropbox/json/JsonParser.h"

#include <gtest/gtest.h>

#include <string>

#include "JsonTestText.h"

namespace corvane {
namespace {

using test::compactText;

struct ValidCase {
  const char* text;
  const char* expected;  // compactText of the result
};

const ValidCase kValidCases[] = {
    {"[]", "[]"},
    {"{}", "{}"},
    {" \t\r\n[ 1 , 2 ]\n ", "[1,2]"},
    {"[1 2]", "[1,2]"},  // white space alone separates elements
    {"[1,\"a\"\"b\" true]", "[1,\"a\",\"b\",true]"},
    {"[true,false,null]", "[true,false,null]"},
    {"[0, -0, 10, -12.5, 1e2, 1E-2, -0.5e+3, 2.50]", "[0,0,10,-12.5,100,0.01,-500,2.5]"},
    {"[123456789012345678901234567890]", "[123456789012345678901234567890]"},
    {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
    {"{\"b\":1,\"a\":2,\"b\":3}", "{\"b\":3,\"a\":2}"},  // a repeated key keeps its first place
    {"{\"a\":1 \"b\":2}", "{\"a\":1,\"b\":2}"},
    {"{\"k\" : {\"n\":[{}, []]}}", "{\"k\":{\"n\":[{},[]]}}"},
    {"[\"\\\"\\\\\\/\"]", "[\"\\\"\\\\/\"]"},
    {"[\"a\\u00e9\"]", "[\"a\xC3\xA9\"]"},
    {"[\"\\u00E9\\u20AC\"]", "[\"\xC3\xA9\xE2\x82\xAC\"]"},
    {"[\"\\ud83d\\ude00\"]", "[\"\xF0\x9F\x98\x80\"]"},        // surrogate pair
    {"[\"\\uDBFF\\uDFFF\"]", "[\"\xF4\x8F\xBF\xBF\"]"},        // the last code point
    {"[\"\xF0\x9F\x98\x80 caf\xC3\xA9\"]", "[\"\xF0\x9F\x98\x80 caf\xC3\xA9\"]"},  // raw UTF-8 passes through
    {"{\"\xC3\xA9\":\"\"}", "{\"\xC3\xA9\":\"\"}"},
};

TEST(JsonParser, ReadsValidDocuments) {
  for (const ValidCase& c : kValidCases) {
    JsonParser parser;
    std::optional<JsonNode> value = parser.objectWithString(c.text);
    // On failure the whole trace is printed so the failing layer can be seen.
    ASSERT_TRUE(value.has_value()) << c.text << ": " << JsonBase::describeErrorTrace(parser.errorTrace());
    EXPECT_EQ(compactText(*value), c.expected) << c.text;
    // A successful parse leaves no errors behind.
    EXPECT_TRUE(parser.errorTrace().empty());
  }
}

TEST(JsonParser, StringEscapesGiveTheirCharacters) {
  JsonParser parser;
  std::optional<JsonNode> value = parser.fragmentWithString("\"\\b\\f\\n\\r\\t\\u0000x\"");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value->string(), std::string("\b\f\n\r\t\0x", 7));
}

TEST(JsonParser, NumbersKeepTheirExactText) {
  JsonParser parser;
  std::optional<JsonNode> value = parser.objectWithString("[-0.5e+3, 9007199254740993]");
  ASSERT_TRUE(value.has_value());
  const DecimalNumber& first = *(*value->array())[0].number();
  // text() keeps the source spelling while equality is numeric, so "-0.5e+3" equals "-500" and
  // reads as the integer -500.
  EXPECT_EQ(first.text(), "-0.5e+3");
  EXPECT_EQ(first, *DecimalNumber::fromString("-500"));
  EXPECT_EQ(first.int64Value(), -500);
  // Beyond a double's 53 bits: the decimal keeps every digit.
  EXPECT_EQ((*value->array())[1].int64Value(), 9007199254740993);
}

// Bare scalars are values but not documents: objectWithString refuses each one, even with
// surrounding white space, and the last trace entry is kJsonErrorFragment.
TEST(JsonParser, FragmentsAreValuesButNotDocuments) {
  for (const char* text : {"true", "null", "\"text\"", "-1.5", " 7 "}) {
    JsonParser parser;
    EXPECT_TRUE(parser.fragmentWithString(text).has_value()) << text;
    EXPECT_FALSE(parser.objectWithString(text).has_value()) << text;
    ASSERT_FALSE(parser.errorTrace().empty());
    EXPECT_EQ(parser.errorTrace().back().code(), kJsonErrorFragment);
    EXPECT_EQ(parser.errorTrace().back().localizedDescription(), "Valid fragment, but not JSON");
  }
}

// traceLength counts the innermost error plus one entry for each enclosing array, object value or
// key that reports it.
struct InvalidCase {
  const char* text;
  int innermostCode;
  const char* innermost;  // the first error of the trace
  const char* outermost;  // the last error of the trace
  size_t traceLength;
};

const InvalidCase kInvalidCases[] = {
    {"[+1]", 2, "Leading + disallowed in number", "Expected value while parsing array", 2},
    {"[01]", 2, "Leading 0 disallowed in number", "Expected value while parsing array", 2},
    {"01", 2, "Leading 0 disallowed in number", "Leading 0 disallowed in number", 1},
    {"[-]", 2, "No digits after initial minus", "Expected value while parsing array", 2},
    {"[-a]", 2, "No digits after initial minus", "Expected value while parsing array", 2},
    {"[1.]", 2, "No digits after decimal point", "Expected value while parsing array", 2},
    {"[1.e5]", 2, "No digits after decimal point", "Expected value while parsing array", 2},
    {"[1e]", 2, "No digits after exponent", "Expected value while parsing array", 2},
    {"[1e+]", 2, "No digits after exponent", "Expected value while parsing array", 2},
    {"[1e9999999999999999]", 2, "Failed creating decimal instance", "Expected value while parsing array", 2},
    {"[tru]", 3, "Expected 'true'", "Expected value while parsing array", 2},
    {"[fals]", 3, "Expected 'false'", "Expected value while parsing array", 2},
    {"{\"a\":nul}", 3, "Expected 'null'", "Object value expected for key: a", 2},
    {"[x]", 3, "Unrecognised leading character", "Expected value while parsing array", 2},
    {"[1,,2]", 3, "Unrecognised leading character", "Expected value while parsing array", 2},
    {"{1:2}", 3, "Object key string expected", "Object key string expected", 1},
    {"{\"a\" 1}", 3, "Expected ':' separating key and value", "Expected ':' separating key and value", 1},
    {"{\"a\":}", 3, "Unrecognised leading character", "Object value expected for key: a", 2},
    {"{\"a\\u00e9\":}", 3, "Unrecognised leading character", "Object value expected for key: a\xC3\xA9", 2},
    {"{\"a\\x\":1}", 8, "Illegal escape sequence '0x78'", "Object key string expected", 2},
    {"x", 3, "Unrecognised leading character", "Unrecognised leading character", 1},
    {"[\"a\x01\"]", 5, "Unescaped control character '0x1'", "Expected value while parsing array", 2},
    {"[\"\n\"]", 5, "Unescaped control character '0xa'", "Expected value while parsing array", 2},
    {"[\"\\u12G4\"]", 6, "Missing hex digit in quad", "Expected value while parsing array", 3},
    {"[\"\\u12\"]", 6, "Missing hex digit in quad", "Expected value while parsing array", 3},
    {"[\"\\ud800\"]", 6, "Missing low character in surrogate pair", "Expected value while parsing array", 3},
    {"[\"\\ud800x\"]", 6, "Missing low character in surrogate pair", "Expected value while parsing array", 3},
    {"[\"\\ud800\\u12\"]", 6, "Missing hex digit in quad", "Expected value while parsing array", 4},
    {"[\"\\ud800\\u0041\"]", 6, "Invalid low surrogate char", "Expected value while parsing array", 3},
    {"[\"\\ud800\\ud800\"]", 6, "Invalid low surrogate char", "Expected value while parsing array", 3},
    {"[\"\\udc00\"]", 6, "Invalid high character in surrogate pair", "Expected value while parsing array", 3},
    {"[\"\\q\"]", 8, "Illegal escape sequence '0x71'", "Expected value while parsing array", 2},
    {"[\"\\\xC3\xA9\"]", 8, "Illegal escape sequence '0xe9'", "Expected value while parsing array", 2},
    {"[1,]", 9, "Trailing comma disallowed in array", "Trailing comma disallowed in array", 1},
    {"[[1, ]]", 9, "Trailing comma disallowed in array", "Expected value while parsing array", 2},
    {"{\"a\":1,}", 9, "Trailing comma disallowed in object", "Trailing comma disallowed in object", 1},
    {"[1] x", 10, "Garbage after JSON", "Garbage after JSON", 1},
    {"{} {}", 10, "Garbage after JSON", "Garbage after JSON", 1},
    {"nullx", 10, "Garbage after JSON", "Garbage after JSON", 1},
    {"", 11, "Unexpected end of string", "Unexpected end of string", 1},
    {"  ", 11, "Unexpected end of string", "Unexpected end of string", 1},
    {"[1,", 11, "End of input while parsing array", "End of input while parsing array", 1},
    {"[", 11, "End of input while parsing array", "End of input while parsing array", 1},
    {"[[[", 11, "End of input while parsing array", "Expected value while parsing array", 3},
    {"{\"a\":1", 11, "End of input while parsing object", "End of input while parsing object", 1},
    {"{\"a\":", 11, "Unexpected end of string", "Object value expected for key: a", 2},
    {"[\"abc", 11, "Unexpected EOF while parsing string", "Expected value while parsing array", 2},
    {"[\"abc\\", 11, "Unexpected EOF while parsing string", "Expected value while parsing array", 2},
    {"{\"ab", 11, "Unexpected EOF while parsing string", "Object key string expected", 2},
    {"[\xFF]", 12, "Input was not valid UTF-8", "Input was not valid UTF-8", 1},
    {"[\"\xC3\"]", 12, "Input was not valid UTF-8", "Input was not valid UTF-8", 1},
    {"[\"\xC0\xAF\"]", 12, "Input was not valid UTF-8", "Input was not valid UTF-8", 1},  // overlong "/"
    {"[\"\xED\xA0\x80\"]", 12, "Input was not valid UTF-8", "Input was not valid UTF-8", 1},  // a surrogate
    {"[\"\xF4\x90\x80\x80\"]", 12, "Input was not valid UTF-8", "Input was not valid UTF-8", 1},  // past U+10FFFF
};

TEST(JsonParser, RejectsInvalidDocumentsWithNamedErrors) {
  for (const InvalidCase& c : kInvalidCases) {
    JsonParser parser;
    EXPECT_FALSE(parser.objectWithString(c.text).has_value()) << c.text;
    const std::vector<platform::Error>& trace = parser.errorTrace();
    ASSERT_EQ(trace.size(), c.traceLength) << c.text << ": " << JsonBase::describeErrorTrace(trace);
    EXPECT_EQ(trace.front().code(), c.innermostCode) << c.text;
    EXPECT_EQ(trace.front().localizedDescription(), c.innermost) << c.text;
    EXPECT_EQ(trace.back().localizedDescription(), c.outermost) << c.text;
    // Every entry, however deep, carries the JSON error domain.
    for (const platform::Error& error : trace) EXPECT_EQ(error.domain(), kJsonErrorDomain);
  }
}

TEST(JsonParser, AbsentInputIsError12) {
  JsonParser parser;
  // Absent input differs from empty text: std::nullopt gives kJsonErrorInput, while "" gives
  // "Unexpected end of string".
  EXPECT_FALSE(parser.objectWithString(std::nullopt).has_value());
  ASSERT_EQ(parser.errorTrace().size(), 1u);
  EXPECT_EQ(parser.errorTrace()[0].code(), kJsonErrorInput);
  EXPECT_EQ(parser.errorTrace()[0].localizedDescription(), "Input was 'nil'");
}

TEST(JsonParser, EachErrorNamesThePreviousAsUnderlying) {
  JsonParser parser;
  // Going outward from the failing literal, the trace alternates array and object-value errors;
  // each entry's underlying error matches the previous entry's description and code, and the first
  // entry has none.
  EXPECT_FALSE(parser.objectWithString("{\"list\": [1, {\"x\": [tru]}]}").has_value());
  const std::vector<platform::Error>& trace = parser.errorTrace();
  const std::vector<std::string> expected = {"Expected 'true'", "Expected value while parsing array",
                                             "Object value expected for key: x", "Expected value while parsing array",
                                             "Object value expected for key: list"};
  ASSERT_EQ(trace.size(), expected.size());
  EXPECT_EQ(trace[0].underlyingError(), nullptr);
  for (size_t i = 0; i < trace.size(); ++i) {
    EXPECT_EQ(trace[i].localizedDescription(), expected[i]);
    if (i == 0) continue;
    ASSERT_NE(trace[i].underlyingError(), nullptr);
    EXPECT_EQ(trace[i].underlyingError()->localizedDescription(), expected[i - 1]);
    EXPECT_EQ(trace[i].underlyingError()->code(), trace[i - 1].code());
  }
}

TEST(JsonParser, TraceIsClearedByTheNextCall) {
  JsonParser parser;
  EXPECT_FALSE(parser.objectWithString("[").has_value());
  EXPECT_FALSE(parser.errorTrace().empty());
  // A success after a failure clears the old trace.
  EXPECT_TRUE(parser.objectWithString("[]").has_value());
  EXPECT_TRUE(parser.errorTrace().empty());
}

// nested(n) gives n opening brackets then n closing ones, so nested(2) is "[[]]".
std::string nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonParser, DepthLimit) {
  JsonParser parser;
  EXPECT_EQ(parser.maxDepth(), 512u);
  // Exactly maxDepth levels parse, and depth() is back to 0 after the call.
  EXPECT_TRUE(parser.objectWithString(nested(512)).has_value());
  EXPECT_EQ(parser.depth(), 0u);

  // One level more fails, with kJsonErrorDepth reported at the innermost array.
  EXPECT_FALSE(parser.objectWithString(nested(513)).has_value());
  const std::vector<platform::Error>& trace = parser.errorTrace();
  ASSERT_EQ(trace.size(), 513u);  // the limit, then one error for each enclosing array
  EXPECT_EQ(trace.front().code(), kJsonErrorDepth);
  EXPECT_EQ(trace.front().localizedDescription(), "Nested too deep");
  EXPECT_EQ(trace.back().localizedDescription(), "Expected value while parsing array");

  // Objects count as levels too, and the limit can be lowered.
  parser.setMaxDepth(2);
  EXPECT_TRUE(parser.objectWithString("{\"a\":[1]}").has_value());
  // With a limit of 2, an object holding an array is two levels, but an object inside that array
  // would be a third.
  EXPECT_FALSE(parser.objectWithString("{\"a\":[{}]}").has_value());
  EXPECT_EQ(parser.errorTrace().front().code(), kJsonErrorDepth);
}

TEST(JsonParser, UnlimitedDepthCopesWithDeepDocuments) {
  // Far deeper than any call stack would take if each level were a call.
  constexpr size_t kLevels = 200000;
  JsonParser parser;
  // A maximum depth of 0 turns the limit off.
  parser.setMaxDepth(0);
  std::optional<JsonNode> value = parser.objectWithString(nested(kLevels));
  ASSERT_TRUE(value.has_value());
  // The copy and the comparison also go through all 200000 levels.
  JsonNode copy = *value;
  EXPECT_TRUE(copy == *value);

  std::string broken = std::string(kLevels, '[') + "x";
  EXPECT_FALSE(parser.objectWithString(broken).has_value());
  // Each of the kLevels open arrays adds an entry on top of the innermost error, so the trace has
  // kLevels + 1 entries.
  EXPECT_EQ(parser.errorTrace().size(), kLevels + 1);
  EXPECT_EQ(parser.errorTrace().front().localizedDescription(), "Unrecognised leading character");
}

// Every prefix of a valid document and every single-byte change of it must
// give a value or a named failure, never a crash or a read past the input.
TEST(JsonParser, TruncatedAndDamagedInputFailsCleanly) {
  // The document mixes every value type, escapes, a surrogate pair, an exponent and raw multi-byte
  // text, so truncation and damage reach each parsing path.
  const std::string document =
      "{\"path\": \"/Caf\\u00e9 \\ud83d\\ude00\", \"bytes\": -12.5e+3, \"is_dir\": true, "
      "\"contents\": [null, false, {\"a\": []}, \"\xC3\xA9\"], \"hash\": \"0\"}";
  JsonParser parser;
  ASSERT_TRUE(parser.objectWithString(document).has_value());
  for (size_t length = 0; length < document.size(); ++length) {
    // Every proper prefix, from the empty one to all but the last byte, must fail, since the
    // document is complete only at its closing brace.
    EXPECT_FALSE(parser.objectWithString(std::string_view(document).substr(0, length)).has_value()) << length;
    EXPECT_FALSE(parser.errorTrace().empty()) << length;
  }
  for (size_t pos = 0; pos < document.size(); ++pos) {
    // Each replacement byte is written over each position in turn, one change per parse.
    for (const unsigned char replacement : {0x00, 0x22, 0x5C, 0x7B, 0x5D, 0x80, 0xFF}) {
      std::string damaged = document;
      damaged[pos] = static_cast<char>(replacement);
      const bool parsed = parser.objectWithString(damaged).has_value();
      // The result and the trace must agree: a value comes with an empty trace, and a failure with
      // a non-empty one.
      EXPECT_NE(parsed, !parser.errorTrace().empty()) << pos;
    }
  }
}

}  // namespace
}  // namespace corvane
