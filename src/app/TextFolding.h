#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The forms in which the screens compare texts.
class TextFolding {
 public:
  // For searching: case folded ("ß" becomes "ss"), compatibility forms unified
  // and combining marks dropped (letters with a stroke, such as "ø" and "ł",
  // become their plain letter), so "CAFE" and "café" fold to the same text.
  // A folded text found inside another folded text is a match that ignores
  // case and diacritics. Invalid UTF-8 folds to U+FFFD.
  static std::string forSearch(std::string_view utf8);
  // For orderings that ignore case only ("apple" before "Banana").
  static std::string forSorting(std::string_view utf8);
  // Ascending order of two names, ignoring case; ties are broken by the
  // exact bytes so that the order never depends on the input order.
  static bool lessIgnoringCase(std::string_view a, std::string_view b);
};

}  // namespace corvane
