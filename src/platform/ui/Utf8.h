#pragma once

#include <string>
#include <string_view>

namespace corvane::platform::utf8 {

// Number of code points (continuation bytes are not counted).
size_t length(std::string_view text);
// Removes the last code point.
void dropLast(std::string& text);
// The text without control characters (what typing may insert).
std::string printable(std::string_view text);
// The first `columns` code points.
std::string prefix(std::string_view text, size_t columns);

}  // namespace corvane::platform::utf8
