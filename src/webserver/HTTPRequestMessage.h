#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// The head of an HTTP request, built up one received line at a time: the
// request line, then header lines, then the empty line that completes it.
class HTTPRequestMessage {
 public:
  // Appends one line as read from the connection, ending in CR LF. Returns
  // false when the bytes cannot belong to a request head (malformed request
  // line or header line, control bytes, bytes after the head was complete).
  bool appendBytes(std::span<const uint8_t> bytes);
  bool isHeaderComplete() const { return headerComplete_; }

  const std::string& method() const { return method_; }
  // The request target as received ("/a%20b?x"); an absolute-form target is
  // reduced to its path and query.
  const std::string& url() const { return url_; }
  const std::string& version() const { return version_; }
  // The value of a header field, names compared ignoring case; repeated fields
  // are joined with ", ".
  std::optional<std::string> headerField(std::string_view name) const;

 private:
  bool appendRequestLine(std::string_view line);
  bool appendHeaderLine(std::string_view line);

  bool headerComplete_ = false;
  std::string method_;
  std::string url_;
  std::string version_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace corvane
