#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::tui {

// Terminal columns of UTF-8 text (wide characters take two, combining ones
// none, undecodable bytes one). Needs a UTF-8 locale.
size_t displayWidth(std::string_view text);
// The longest prefix that fits in `columns`.
std::string clip(std::string_view text, size_t columns);
// Lines of at most `columns`, broken at blanks where possible; "\n" breaks too.
std::vector<std::string> wrap(std::string_view text, size_t columns);

}  // namespace corvane::tui
