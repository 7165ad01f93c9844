/*
 * Keeps header fields as an ordered vector of name/value pairs and matches names
 * case-insensitively, byte by byte. set first removes every field with that name and then appends,
 * so a replaced field moves to the end. add appends without checking, so duplicate names are
 * allowed. get returns the first match in insertion order, and getAll collects every match in that
 * same order.
 */
#include "http/HttpHeaders.h"

#include <algorithm>
#include <cctype>

namespace corvane {

bool HttpHeaders::equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first so that std::equal never reads past the end of b. The cast to
  // unsigned char keeps tolower defined for bytes above 127.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string HttpHeaders::lowercase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

void HttpHeaders::set(const std::string& name, const std::string& value) {
  remove(name);
  fields_.emplace_back(name, value);
}

void HttpHeaders::add(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return equalsIgnoringCase(f.first, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const auto& f : fields_) {
    if (equalsIgnoringCase(f.first, name)) return f.second;
  }
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::getAll(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& f : fields_) {
    if (equalsIgnoringCase(f.first, name)) values.push_back(f.second);
  }
  return values;
}

}  // namespace corvane
