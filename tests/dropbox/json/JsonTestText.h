#pragma once

#include <string>

#include "dropbox/json/JsonNode.h"

namespace corvane::test {

// A compact text of a value for comparing parse results in tables: numbers in
// their canonical form, strings with only quotes and backslashes escaped.
inline std::string compactText(const JsonNode& node) {
  switch (node.type()) {
    case JsonNode::Type::Null:
      return "null";
    case JsonNode::Type::Boolean:
      return *node.boolean() ? "true" : "false";
    case JsonNode::Type::Number:
      return node.number()->stringValue();
    case JsonNode::Type::String: {
      std::string text = "\"";
      for (char c : *node.string()) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
      }
      return text + "\"";
    }
    case JsonNode::Type::Array: {
      std::string text = "[";
      for (const JsonNode& item : *node.array()) text += (text.size() > 1 ? "," : "") + compactText(item);
      return text + "]";
    }
    case JsonNode::Type::Dictionary: {
      std::string text = "{";
      for (const auto& [key, value] : *node.dictionary()) {
        text += (text.size() > 1 ? "," : "") + compactText(JsonNode(key)) + ":" + compactText(value);
      }
      return text + "}";
    }
  }
  return "?";
}

}  // namespace corvane::test
