/*
 * Builds a response head whose fields keep the order of their first setting, then serialises it as
 * an HTTP/1.1 status line, the fields and a blank line.
 */
#include "webserver/HTTPResponseMessage.h"

#include "webserver/HTTPUtils.h"

namespace corvane {

HTTPResponseMessage::HTTPResponseMessage(int statusCode) : statusCode_(statusCode) {}

void HTTPResponseMessage::setHeaderField(const std::string& name, std::string value) {
  // Replacing keeps the field's first position and its first spelling of the name.
  for (auto& [field, existing] : fields_) {
    if (HTTPUtils::equalsIgnoringCase(field, name)) {
      existing = std::move(value);
      return;
    }
  }
  fields_.emplace_back(name, std::move(value));
}

// The pointer is into fields_, so a later setHeaderField that appends a new field can invalidate
// it.
const std::string* HTTPResponseMessage::headerField(const std::string& name) const {
  for (const auto& [field, value] : fields_) {
    if (HTTPUtils::equalsIgnoringCase(field, name)) return &value;
  }
  return nullptr;
}

std::vector<uint8_t> HTTPResponseMessage::serialized() const {
  // The version is always "HTTP/1.1"; for example, 206 gives "HTTP/1.1 206 Partial Content".
  std::string text = "HTTP/1.1 " + std::to_string(statusCode_) + " " + reasonPhrase(statusCode_) + "\r\n";
  for (const auto& [field, value] : fields_) text += field + ": " + value + "\r\n";
  text += "\r\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

const char* HTTPResponseMessage::reasonPhrase(int statusCode) {
  switch (statusCode) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 505: return "HTTP Version Not Supported";
    // Any code not listed, such as 416, serialises as "HTTP/1.1 416 Unknown".
    default: return "Unknown";
  }
}

}  // namespace corvane
