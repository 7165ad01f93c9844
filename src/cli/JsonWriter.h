#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli {

// Writes JSON text with two-space indentation. Keys and strings are escaped
// as RFC 8259 requires; an absent string is null.
class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  void value(std::string_view text);
  void value(const std::string& text) { value(std::string_view(text)); }
  void value(const char* text) { value(std::string_view(text)); }
  void value(const std::optional<std::string>& text);
  void value(int64_t number);
  void null();

  const std::string& text() const { return out_; }
  static std::string quote(std::string_view text);

 private:
  void beforeValue();
  void newline();

  std::string out_;
  // Per open container: whether it has had an element yet.
  std::vector<bool> hasElement_;
  bool afterKey_ = false;
};

}  // namespace corvane::cli
