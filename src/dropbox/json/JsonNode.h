#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dropbox/json/DecimalNumber.h"
#include "dropbox/json/JsonDictionary.h"

namespace corvane {

class JsonNode;
using JsonArray = std::vector<JsonNode>;

// One JSON value: null, a boolean, a decimal number, a string (UTF-8), an
// array or a dictionary. Copying, comparing and destroying walk the tree
// without recursion, so a document nested as deep as memory allows is safe.
class JsonNode {
 public:
  enum class Type { Null, Boolean, Number, String, Array, Dictionary };

  // Null.
  JsonNode() = default;
  explicit JsonNode(bool value) : value_(value) {}
  explicit JsonNode(DecimalNumber value) : value_(std::move(value)) {}
  explicit JsonNode(std::string value) : value_(std::move(value)) {}
  explicit JsonNode(const char* value) : value_(std::string(value)) {}
  explicit JsonNode(JsonArray value) : value_(std::move(value)) {}
  explicit JsonNode(JsonDictionary value) : value_(std::move(value)) {}

  JsonNode(const JsonNode& other);
  JsonNode(JsonNode&&) noexcept = default;
  JsonNode& operator=(const JsonNode& other);
  JsonNode& operator=(JsonNode&&) noexcept;
  ~JsonNode();

  Type type() const { return static_cast<Type>(value_.index()); }
  bool isNull() const { return type() == Type::Null; }

  // The value of the given kind, or nothing when the node holds another kind.
  std::optional<bool> boolean() const;
  const DecimalNumber* number() const { return std::get_if<DecimalNumber>(&value_); }
  const std::string* string() const { return std::get_if<std::string>(&value_); }
  const JsonArray* array() const { return std::get_if<JsonArray>(&value_); }
  JsonArray* array() { return std::get_if<JsonArray>(&value_); }
  const JsonDictionary* dictionary() const { return std::get_if<JsonDictionary>(&value_); }
  JsonDictionary* dictionary() { return std::get_if<JsonDictionary>(&value_); }

  // Booleans and numbers read alike, as the platform's number objects do:
  // true is 1, a number is true when it is not zero. Other kinds give false / 0.
  bool boolValue() const;
  int64_t int64Value() const;

  // Deep equality; dictionaries are equal with the same keys and values in any order.
  friend bool operator==(const JsonNode& a, const JsonNode& b);

 private:
  using Value = std::variant<std::monostate, bool, DecimalNumber, std::string, JsonArray, JsonDictionary>;

  // This node's value with containers left empty.
  static Value shallowCopy(const Value& value);
  // Equality of two values of the same scalar kind.
  static bool scalarsEqual(const Value& a, const Value& b);
  bool hasChildren() const;
  // Moves the children out into pending and leaves the containers empty.
  void releaseChildren(std::vector<JsonNode>& pending);

  Value value_;
};

}  // namespace corvane
