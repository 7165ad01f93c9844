#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dropbox/json/JsonBase.h"
#include "dropbox/json/JsonNode.h"

namespace corvane {

// Reads JSON text (UTF-8) into JsonNode values. Parsing never throws: a
// failure gives no value and leaves its errors in errorTrace(). Nesting is
// followed with a stack of its own, so maxDepth 0 is safe for any input.
class JsonParser : public JsonBase {
 public:
  // A dictionary or an array; any other top-level value is an error.
  std::optional<JsonNode> objectWithString(std::optional<std::string_view> repr);
  // Any JSON value.
  std::optional<JsonNode> fragmentWithString(std::optional<std::string_view> repr);

  // How many arrays and objects are open at the read position.
  unsigned depth() const { return static_cast<unsigned>(depth_); }

 private:
  // An array or object being read.
  struct Frame {
    bool isDictionary = false;
    JsonArray array;
    JsonDictionary dictionary;
    std::string key;  // the key whose value is being read
  };
  enum class Scan { Value, Opened, Failed };

  std::optional<JsonNode> scanDocument();
  Scan scanValue(std::vector<Frame>& stack, std::optional<JsonNode>& value);
  Scan scanLiteral(std::string_view word, JsonNode value, std::string_view error, std::optional<JsonNode>& out);
  Scan scanNumber(std::optional<JsonNode>& value);
  bool scanRestOfString(std::string& out);
  bool scanUnicodeChar(char32_t& codePoint);
  bool scanHexQuad(char16_t& unit);
  std::optional<JsonNode> failNested(std::vector<Frame>& stack, bool topFrameFailed);

  bool atEnd() const { return pos_ >= input_.size(); }
  bool peek(char c) const { return pos_ < input_.size() && input_[pos_] == c; }
  bool peekDigit() const;
  void skipDigits();
  void skipWhitespace();

  std::string_view input_;
  size_t pos_ = 0;
  size_t depth_ = 0;
};

}  // namespace corvane
