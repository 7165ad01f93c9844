/*
 * Reads a JSON document from a byte string into a JsonNode tree with an explicit stack of open
 * containers, so nesting depth costs heap rather than call stack. fragmentWithString checks and
 * resets the input, scanDocument runs the loop, and scanValue, scanNumber, scanRestOfString and
 * scanUnicodeChar read single tokens from pos_ onward. Each failure appends an error, and
 * failNested then adds one per enclosing container, so the trace reads from the innermost problem
 * outwards. objectWithString also insists the top value is an array or object.
 */
#include "dropbox/json/JsonParser.h"

#include <unicode/utf8.h>

#include <cstdio>

#include "platform/Hex.h"
#include "platform/Utf8.h"

namespace corvane {

namespace {

constexpr std::string_view kInputNil = "Input was 'nil'";
constexpr std::string_view kInputNotUtf8 = "Input was not valid UTF-8";
constexpr std::string_view kGarbageAfterJson = "Garbage after JSON";
constexpr std::string_view kValidFragment = "Valid fragment, but not JSON";
constexpr std::string_view kUnexpectedEnd = "Unexpected end of string";
constexpr std::string_view kUnrecognisedLeading = "Unrecognised leading character";
constexpr std::string_view kExpectedTrue = "Expected 'true'";
constexpr std::string_view kExpectedFalse = "Expected 'false'";
constexpr std::string_view kExpectedNull = "Expected 'null'";
constexpr std::string_view kLeadingPlus = "Leading + disallowed in number";
constexpr std::string_view kLeadingZero = "Leading 0 disallowed in number";
constexpr std::string_view kNoDigitsAfterMinus = "No digits after initial minus";
constexpr std::string_view kNoDigitsAfterPoint = "No digits after decimal point";
constexpr std::string_view kNoDigitsAfterExponent = "No digits after exponent";
constexpr std::string_view kDecimalFailed = "Failed creating decimal instance";
constexpr std::string_view kMissingHexDigit = "Missing hex digit in quad";
constexpr std::string_view kMissingLowSurrogate = "Missing low character in surrogate pair";
constexpr std::string_view kInvalidLowSurrogate = "Invalid low surrogate char";
constexpr std::string_view kInvalidHighSurrogate = "Invalid high character in surrogate pair";
constexpr std::string_view kBrokenUnicode = "Broken unicode character";
constexpr const char* kIllegalEscape = "Illegal escape sequence '0x%x'";
constexpr const char* kUnescapedControl = "Unescaped control character '0x%x'";
constexpr std::string_view kEofInString = "Unexpected EOF while parsing string";
constexpr std::string_view kNestedTooDeep = "Nested too deep";
constexpr std::string_view kTrailingCommaInArray = "Trailing comma disallowed in array";
constexpr std::string_view kEndInArray = "End of input while parsing array";
constexpr std::string_view kExpectedArrayValue = "Expected value while parsing array";
constexpr std::string_view kKeyExpected = "Object key string expected";
constexpr std::string_view kColonExpected = "Expected ':' separating key and value";
constexpr std::string_view kValueExpectedForKey = "Object value expected for key: ";
constexpr std::string_view kTrailingCommaInObject = "Trailing comma disallowed in object";
constexpr std::string_view kEndInObject = "End of input while parsing object";

// Formats one unsigned value into an error message; the formats used here with one hex number fit
// in 64 bytes.
std::string hexMessage(const char* format, unsigned value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The code point starting at pos, or a negative value for an ill-formed sequence.
UChar32 codePointAt(std::string_view text, size_t pos, size_t& length) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + pos);
  // U8_NEXT is given at most the bytes left in the input, so it never reads past the end.
  const int32_t available = static_cast<int32_t>(std::min<size_t>(4, text.size() - pos));
  int32_t offset = 0;
  UChar32 c;
  U8_NEXT(bytes, offset, available, c);
  length = static_cast<size_t>(offset);
  return c;
}


void appendUtf8(std::string& out, char32_t codePoint) {
  uint8_t bytes[4];
  int32_t length = 0;
  // The unchecked append gets its code point only from scanUnicodeChar, which never yields a
  // surrogate or anything above 0x10FFFF.
  U8_APPEND_UNSAFE(bytes, length, codePoint);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

}  // namespace

std::optional<JsonNode> JsonParser::objectWithString(std::optional<std::string_view> repr) {
  std::optional<JsonNode> value = fragmentWithString(repr);
  if (!value) return std::nullopt;
  // Scalars such as "3" or "true" parse but are refused here as fragments.
  if (!value->array() && !value->dictionary()) {
    addErrorWithCode(kJsonErrorFragment, std::string(kValidFragment));
    return std::nullopt;
  }
  return value;
}

std::optional<JsonNode> JsonParser::fragmentWithString(std::optional<std::string_view> repr) {
  // Each call starts a fresh trace, so errors from an earlier call never mix in.
  clearErrorTrace();
  if (!repr) {
    addErrorWithCode(kJsonErrorInput, std::string(kInputNil));
    return std::nullopt;
  }
  // Text reaches the reader as bytes; only well-formed UTF-8 is text at all.
  if (!platform::isValidUtf8(*repr)) {
    addErrorWithCode(kJsonErrorInput, std::string(kInputNotUtf8));
    return std::nullopt;
  }
  input_ = *repr;
  pos_ = 0;
  depth_ = 0;
  std::optional<JsonNode> value = scanDocument();
  // Only white space may follow the value: "[1] x" fails with trailing garbage.
  if (value) {
    skipWhitespace();
    if (!atEnd()) {
      addErrorWithCode(kJsonErrorTrailingGarbage, std::string(kGarbageAfterJson));
      value.reset();
    }
  }
  // The input is dropped so the parser keeps nothing of the caller's text after returning.
  input_ = {};
  return value;
}

std::optional<JsonNode> JsonParser::scanDocument() {
  // Each Frame is an open array or object being filled, plus, for objects, the key awaiting its
  // value.
  std::vector<Frame> stack;
  std::optional<JsonNode> finished;  // a complete value for the enclosing container
  // expectValue means a value must be read next; finished holds one just completed that still has
  // to be stored in the top frame or returned.
  bool expectValue = true;
  for (;;) {
    if (expectValue) {
      expectValue = false;
      const Scan scan = scanValue(stack, finished);
      // A failed token leaves every open frame still waiting for its value, so none of them counts
      // as the failing frame.
      if (scan == Scan::Failed) return failNested(stack, false);
      if (scan == Scan::Opened) {
        depth_ = stack.size();
        continue;
      }
    }
    if (finished) {
      // A completed value with no open container is the whole document.
      if (stack.empty()) return finished;
      Frame& frame = stack.back();
      if (frame.isDictionary) {
        // set replaces an earlier value of the same key, so {"a":1,"a":2} keeps 2.
        frame.dictionary.set(std::move(frame.key), std::move(*finished));
      } else {
        frame.array.push_back(std::move(*finished));
      }
      finished.reset();
      skipWhitespace();
      // The comma is optional, but one directly before the closing bracket, as in "[1,]", is an
      // error.
      if (peek(',')) {
        ++pos_;
        skipWhitespace();
        if (peek(frame.isDictionary ? '}' : ']')) {
          addErrorWithCode(kJsonErrorTrailingComma,
                           std::string(frame.isDictionary ? kTrailingCommaInObject : kTrailingCommaInArray));
          return failNested(stack, true);
        }
      }
    }

    // The head of an open container: its end, or its next member. Members
    // with only white space between them are taken as if a comma stood there.
    Frame& frame = stack.back();
    skipWhitespace();
    if (atEnd()) {
      addErrorWithCode(kJsonErrorEndOfInput, std::string(frame.isDictionary ? kEndInObject : kEndInArray));
      return failNested(stack, true);
    }
    // Closing turns the frame into a finished node, which the next pass stores in the parent or
    // returns.
    if (peek(frame.isDictionary ? '}' : ']')) {
      ++pos_;
      finished = frame.isDictionary ? JsonNode(std::move(frame.dictionary)) : JsonNode(std::move(frame.array));
      stack.pop_back();
      depth_ = stack.size();
      continue;
    }
    // Arrays go straight back to reading a value; objects first read "key":.
    if (!frame.isDictionary) {
      expectValue = true;
      continue;
    }
    std::string key;
    if (!peek('"')) {
      addErrorWithCode(kJsonErrorParse, std::string(kKeyExpected));
      return failNested(stack, true);
    }
    ++pos_;
    // A broken key string has already added its own error; this one follows it.
    if (!scanRestOfString(key)) {
      addErrorWithCode(kJsonErrorParse, std::string(kKeyExpected));
      return failNested(stack, true);
    }
    skipWhitespace();
    if (!peek(':')) {
      addErrorWithCode(kJsonErrorParse, std::string(kColonExpected));
      return failNested(stack, true);
    }
    ++pos_;
    // The key waits in the frame until its value is finished, and failNested names it if that
    // value fails.
    frame.key = std::move(key);
    expectValue = true;
  }
}

std::optional<JsonNode> JsonParser::failNested(std::vector<Frame>& stack, bool topFrameFailed) {
  // Every container around the failure adds its own error, innermost first.
  if (topFrameFailed) stack.pop_back();
  while (!stack.empty()) {
    const Frame& frame = stack.back();
    if (frame.isDictionary) {
      // {"a":[x]} gives the unrecognised-character error, then the array's error, then one naming
      // key a.
      addErrorWithCode(kJsonErrorParse, std::string(kValueExpectedForKey) + frame.key);
    } else {
      addErrorWithCode(kJsonErrorParse, std::string(kExpectedArrayValue));
    }
    stack.pop_back();
  }
  depth_ = 0;
  return std::nullopt;
}

JsonParser::Scan JsonParser::scanValue(std::vector<Frame>& stack, std::optional<JsonNode>& value) {
  skipWhitespace();
  if (atEnd()) {
    addErrorWithCode(kJsonErrorEndOfInput, std::string(kUnexpectedEnd));
    return Scan::Failed;
  }
  const char c = input_[pos_];
  switch (c) {
    case '[':
    case '{':
      // maxDepth 0 means no limit; with the default 512, the 513th nested opening bracket fails.
      if (maxDepth() != 0 && stack.size() + 1 > maxDepth()) {
        addErrorWithCode(kJsonErrorDepth, std::string(kNestedTooDeep));
        return Scan::Failed;
      }
      ++pos_;
      // Only the frame is pushed; the container's contents are read in later passes of
      // scanDocument.
      stack.emplace_back().isDictionary = c == '{';
      return Scan::Opened;
    case '"': {
      ++pos_;
      std::string text;
      if (!scanRestOfString(text)) return Scan::Failed;
      value.emplace(std::move(text));
      return Scan::Value;
    }
    case 't':
      return scanLiteral("true", JsonNode(true), kExpectedTrue, value);
    case 'f':
      return scanLiteral("false", JsonNode(false), kExpectedFalse, value);
    case 'n':
      return scanLiteral("null", JsonNode(), kExpectedNull, value);
    case '+':
      addErrorWithCode(kJsonErrorNumber, std::string(kLeadingPlus));
      return Scan::Failed;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return scanNumber(value);
      addErrorWithCode(kJsonErrorParse, std::string(kUnrecognisedLeading));
      return Scan::Failed;
  }
}

JsonParser::Scan JsonParser::scanLiteral(std::string_view word, JsonNode node, std::string_view error,
                                         std::optional<JsonNode>& out) {
  // Only the prefix is checked: "trueX" takes true and leaves X behind, which then fails as
  // garbage or as an unrecognised character.
  if (input_.substr(pos_).starts_with(word)) {
    pos_ += word.size();
    out.emplace(std::move(node));
    return Scan::Value;
  }
  addErrorWithCode(kJsonErrorParse, std::string(error));
  return Scan::Failed;
}

bool JsonParser::peekDigit() const { return pos_ < input_.size() && input_[pos_] >= '0' && input_[pos_] <= '9'; }

void JsonParser::skipDigits() {
  while (peekDigit()) ++pos_;
}

void JsonParser::skipWhitespace() {
  while (pos_ < input_.size()) {
    const char c = input_[pos_];
    // Besides the four JSON white-space characters, vertical tab and form feed are skipped too.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return;
    ++pos_;
  }
}

// Checks the grammar here to report the exact problem, then hands the whole slice to
// DecimalNumber::fromString, which can still refuse an exponent of 10^15 or more.
JsonParser::Scan JsonParser::scanNumber(std::optional<JsonNode>& value) {
  const size_t start = pos_;
  if (peek('-')) ++pos_;
  if (peek('0')) {
    ++pos_;
    // A 0 may not be followed by more digits: "01" and "-01" fail here.
    if (peekDigit()) {
      addErrorWithCode(kJsonErrorNumber, std::string(kLeadingZero));
      return Scan::Failed;
    }
  } else if (!peekDigit()) {
    // scanValue enters on '-' or a digit, so this is reached only after a minus, as in "-" or
    // "-x".
    addErrorWithCode(kJsonErrorNumber, std::string(kNoDigitsAfterMinus));
    return Scan::Failed;
  } else {
    skipDigits();
  }
  if (peek('.')) {
    ++pos_;
    if (!peekDigit()) {
      addErrorWithCode(kJsonErrorNumber, std::string(kNoDigitsAfterPoint));
      return Scan::Failed;
    }
    skipDigits();
  }
  if (peek('e') || peek('E')) {
    ++pos_;
    if (peek('-') || peek('+')) ++pos_;
    if (!peekDigit()) {
      addErrorWithCode(kJsonErrorNumber, std::string(kNoDigitsAfterExponent));
      return Scan::Failed;
    }
    skipDigits();
  }
  std::optional<DecimalNumber> number = DecimalNumber::fromString(input_.substr(start, pos_ - start));
  if (!number) {
    addErrorWithCode(kJsonErrorNumber, std::string(kDecimalFailed));
    return Scan::Failed;
  }
  value.emplace(std::move(*number));
  return Scan::Value;
}

bool JsonParser::scanRestOfString(std::string& out) {
  for (;;) {
    const size_t start = pos_;
    // Copies runs of ordinary bytes in one go; bytes of 0x80 and above pass through unchanged,
    // since fragmentWithString already checked the UTF-8.
    while (pos_ < input_.size()) {
      const auto c = static_cast<unsigned char>(input_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    out.append(input_, start, pos_ - start);
    if (atEnd()) {
      addErrorWithCode(kJsonErrorEndOfInput, std::string(kEofInString));
      return false;
    }
    const auto c = static_cast<unsigned char>(input_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    // Raw bytes below 0x20, such as a tab, must be escaped inside a string.
    if (c < 0x20) {
      addErrorWithCode(kJsonErrorControlCharacter, hexMessage(kUnescapedControl, c));
      return false;
    }
    ++pos_;  // the backslash
    if (atEnd()) {
      addErrorWithCode(kJsonErrorEndOfInput, std::string(kEofInString));
      return false;
    }
    const char escaped = input_[pos_];
    switch (escaped) {
      case '"':
      case '\\':
      case '/':
        out += escaped;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        ++pos_;
        char32_t codePoint = 0;
        // On failure the trace gets the specific error from scanUnicodeChar and then this
        // broken-unicode error.
        if (!scanUnicodeChar(codePoint)) {
          addErrorWithCode(kJsonErrorUnicode, std::string(kBrokenUnicode));
          return false;
        }
        appendUtf8(out, codePoint);
        // scanUnicodeChar has already moved pos_ past the hex digits, so the shared ++pos_ below
        // is skipped.
        continue;
      }
      default: {
        size_t length = 0;
        // The escaped character is decoded as a whole code point, so a backslash before é reports
        // 0xe9 rather than its first byte.
        const UChar32 codePoint = codePointAt(input_, pos_, length);
        addErrorWithCode(kJsonErrorEscape, hexMessage(kIllegalEscape, static_cast<unsigned>(codePoint)));
        return false;
      }
    }
    ++pos_;
  }
}

bool JsonParser::scanUnicodeChar(char32_t& codePoint) {
  char16_t high = 0;
  if (!scanHexQuad(high)) return false;
  // A low surrogate cannot start a pair.
  if (high >= 0xDC00 && high <= 0xDFFF) {
    addErrorWithCode(kJsonErrorUnicode, std::string(kInvalidHighSurrogate));
    return false;
  }
  // Outside the surrogate ranges the unit is the code point itself.
  if (high < 0xD800 || high > 0xDBFF) {
    codePoint = high;
    return true;
  }
  // A high surrogate: the low half must follow as the very next escape.
  char16_t low = 0;
  if (!(peek('\\') && pos_ + 1 < input_.size() && input_[pos_ + 1] == 'u')) {
    addErrorWithCode(kJsonErrorUnicode, std::string(kMissingLowSurrogate));
    return false;
  }
  // Skips the backslash and u of the second escape.
  pos_ += 2;
  if (!scanHexQuad(low)) {
    addErrorWithCode(kJsonErrorUnicode, std::string(kMissingLowSurrogate));
    return false;
  }
  if (low < 0xDC00 || low > 0xDFFF) {
    addErrorWithCode(kJsonErrorUnicode, std::string(kInvalidLowSurrogate));
    return false;
  }
  codePoint = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
  return true;
}

bool JsonParser::scanHexQuad(char16_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    // End of input counts as a bad digit, as does any character for which hexDigitValue is
    // negative.
    const int digit = atEnd() ? -1 : platform::hexDigitValue(input_[pos_]);
    if (digit < 0) {
      addErrorWithCode(kJsonErrorUnicode, std::string(kMissingHexDigit));
      return false;
    }
    // Four digits build one UTF-16 unit, most significant first: "00e9" gives 0xE9.
    unit = static_cast<char16_t>(unit * 16 + digit);
    ++pos_;
  }
  return true;
}

}  // namespace corvane
