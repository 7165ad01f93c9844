#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// The head of an HTTP/1.1 response: status line and header fields, serialised
// in the order the fields were set.
class HTTPResponseMessage {
 public:
  explicit HTTPResponseMessage(int statusCode);

  int statusCode() const { return statusCode_; }
  // Sets a field, replacing an earlier value of the same name.
  void setHeaderField(const std::string& name, std::string value);
  const std::string* headerField(const std::string& name) const;
  std::vector<uint8_t> serialized() const;

  // "OK", "Not Found", ...
  static const char* reasonPhrase(int statusCode);

 private:
  int statusCode_;
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace corvane
