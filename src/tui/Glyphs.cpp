/*
 * Maps an image name from the layout to the short text the terminal shows in its place. Known
 * names come from a fixed table, names made only of digits share one mark, and any other non-empty
 * name gets a fallback mark. An empty name gives no text.
 */
#include "tui/Glyphs.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace corvane::tui {

std::string glyphFor(const std::string& imageName) {
  static const std::map<std::string, std::string> kGlyphs{
      {"document.png", "\u25a4"},     {"dropbox_icon.png", "\u25c6"}, {"unknown.png", "?"},
      {"http.png", "@"},              {"ok.png", "\u2713"},           {"close.png", "\u2717"},
      {"files.png", "\u25a4"},        {"gear.png", "*"},              {"about.png", "?"},
      {"news.png", "i"},              {"passwords.png", "#"},         {"search", "/"},
      {"30-key.png", "Key"},          {"corvanelogo.png", "Corvane"}, {"db_logo.png", "Dropbox"},
  };
  if (imageName.empty()) return {};
  if (auto it = kGlyphs.find(imageName); it != kGlyphs.end()) return it->second;
  // Group and entry icons are numbered.
  if (std::all_of(imageName.begin(), imageName.end(), [](unsigned char c) { return std::isdigit(c); })) return "\u2022";
  return "\u00b7";
}

}  // namespace corvane::tui
