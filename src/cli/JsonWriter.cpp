/*
 * Builds JSON text into one string. Every value first goes through beforeValue, which adds the
 * comma and the indented line break an element needs, while a stack of flags, one per open
 * container, records whether that container already holds an element.
 */
#include "cli/JsonWriter.h"

#include <cstdio>

namespace corvane::cli {

std::string JsonWriter::quote(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

void JsonWriter::newline() {
  out_ += '\n';
  out_.append(hasElement_.size() * 2, ' ');
}

void JsonWriter::beforeValue() {
  // A value that follows key() stays on the key's line, after the ": ".
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasElement_.empty()) {
    if (hasElement_.back()) out_ += ',';
    hasElement_.back() = true;
    newline();
  }
}

void JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  hasElement_.push_back(false);
}

void JsonWriter::endObject() {
  bool any = hasElement_.back();
  hasElement_.pop_back();
  // An empty container closes right after its opening bracket, giving {} or [].
  if (any) newline();
  out_ += '}';
}

void JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  hasElement_.push_back(false);
}

// Reuses endObject, then replaces the closing brace it wrote with a bracket.
void JsonWriter::endArray() { endObject(); out_.back() = ']'; }

void JsonWriter::key(std::string_view name) {
  beforeValue();
  out_ += quote(name);
  out_ += ": ";
  afterKey_ = true;
}

void JsonWriter::value(std::string_view text) {
  beforeValue();
  out_ += quote(text);
}

void JsonWriter::value(const std::optional<std::string>& text) {
  if (text) {
    value(std::string_view(*text));
  } else {
    null();
  }
}

void JsonWriter::value(int64_t number) {
  beforeValue();
  out_ += std::to_string(number);
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

}  // namespace corvane::cli
