/*
 * Parses a request head one CR LF line at a time. appendBytes strips and checks each line, then
 * sends it to the request-line or header-line parser depending on whether a method is known yet.
 * The first empty line after the request line marks the head complete, and every append after that
 * fails. Header fields are kept in arrival order, and lookups ignore case.
 */
#include "webserver/HTTPRequestMessage.h"

#include <algorithm>

#include "webserver/HTTPUtils.h"

namespace corvane {
namespace {

bool isTokenChar(char c) {
  if (c >= '0' && c <= '9') return true;
  // OR-ing with 0x20 lowers ASCII capitals, so one range check covers both cases. Bytes with the
  // high bit set stay negative and fail it.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

bool hasControlBytes(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    // Tab is the only control byte allowed.
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool HTTPRequestMessage::appendBytes(std::span<const uint8_t> bytes) {
  if (headerComplete_) return false;
  std::string_view line(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Every line must end in CR LF; a bare LF ending is refused.
  if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") return false;
  line.remove_suffix(2);
  if (hasControlBytes(line)) return false;
  // An empty method means the request line has not been seen yet.
  if (method_.empty()) {
    // Robustness: empty lines before the request line are skipped.
    if (line.empty()) return true;
    return appendRequestLine(line);
  }
  if (line.empty()) {
    headerComplete_ = true;
    return true;
  }
  return appendHeaderLine(line);
}

bool HTTPRequestMessage::appendRequestLine(std::string_view line) {
  size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  size_t second = line.find(' ', first + 1);
  // The line must hold exactly two spaces, so "GET / HTTP/1.1" splits into three parts while "GET
  // /a b HTTP/1.1" is refused.
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return false;
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  std::string_view version = line.substr(second + 1);
  if (!isToken(method) || target.empty() || version.empty() || hasControlBytes(target) ||
      target.find('\t') != std::string_view::npos)
    return false;
  // Absolute form ("http://host/path"): keep the path and query.
  if (target.front() != '/' && target != "*") {
    size_t scheme = target.find("://");
    if (scheme == std::string_view::npos) return false;
    size_t path = target.find('/', scheme + 3);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  method_ = method;
  url_ = target;
  version_ = version;
  return true;
}

bool HTTPRequestMessage::appendHeaderLine(std::string_view line) {
  // Folded continuation lines are obsolete; refusing them is allowed.
  if (line.front() == ' ' || line.front() == '\t') return false;
  size_t colon = line.find(':');
  // The name is everything before the first colon and must be a non-empty token, so a space before
  // the colon is refused.
  if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return false;
  std::string name(line.substr(0, colon));
  std::string value(trimBlanks(line.substr(colon + 1)));
  // A repeated name joins its value onto the first occurrence, keeping that first spelling. For
  // example, "Accept: a" then "accept: b" gives "Accept" = "a, b".
  for (auto& [existing, existingValue] : headers_) {
    if (HTTPUtils::equalsIgnoringCase(existing, name)) {
      existingValue += ", " + value;
      return true;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
  return true;
}

std::optional<std::string> HTTPRequestMessage::headerField(std::string_view name) const {
  for (const auto& [field, value] : headers_) {
    if (HTTPUtils::equalsIgnoringCase(field, name)) return value;
  }
  return std::nullopt;
}

}  // namespace corvane
