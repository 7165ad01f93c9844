#pragma once

#include <string>

namespace corvane::tui {

// The short glyph that stands for an image of the application's resources in
// the terminal (icons, badges, tab images).
std::string glyphFor(const std::string& imageName);

}  // namespace corvane::tui
