#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The web address of an entry as the entry screen opens it.
class WebAddress {
 public:
  // The address to open for the value of an entry's URL field: trimmed of
  // blanks and line breaks, with "http://" in front when it names no scheme
  // ("example.com" and "example.com:8080/x" get one, "https://…" and
  // "mailto:…" do not). None when the value is not an address: empty after
  // trimming, or holding blanks, control characters or characters an address
  // never holds (" < > \ ^ ` { | }).
  static std::optional<std::string> toOpen(std::string_view value);
};

}  // namespace corvane
