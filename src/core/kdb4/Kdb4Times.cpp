/*
 * Stores and converts the texts of a Times element's children: marks route texts to their fields,
 * ISO texts are rewritten in binary form, and the expiry flag is read leniently.
 */
#include "core/kdb4/Kdb4Times.h"

namespace corvane {

void Kdb4Times::setText(char mark, std::string text) {
  switch (mark) {
    case Kdb4Layout::kCreation: creation_ = std::move(text); break;
    case Kdb4Layout::kLastMod: lastMod_ = std::move(text); break;
    case Kdb4Layout::kLastAccess: lastAccess_ = std::move(text); break;
    case Kdb4Layout::kExpiry: expiry_ = std::move(text); break;
    default: break;
  }
}

void Kdb4Times::useBinaryForm() {
  for (Text* text : {&creation_, &lastMod_, &lastAccess_, &expiry_}) {
    // Absent or unparsable texts are left untouched.
    if (!*text || Kdb4Date::isBinary(**text)) continue;
    if (auto date = Kdb4Date::parse(**text)) *text = Kdb4Date::formatBinary(*date);
  }
}

bool Kdb4Times::isTrue(std::string_view text) {
  if (text == "1") return true;
  if (text.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    // OR-ing with 0x20 lowercases ASCII letters, so "TRUE" and "True" pass while "yes" does not.
    if ((text[i] | 0x20) != "true"[i]) return false;
  }
  return true;
}

platform::Date Kdb4Times::dateOf(const Text& text, platform::Date fallback) {
  if (!text) return fallback;
  return Kdb4Date::parse(*text).value_or(fallback);
}

}  // namespace corvane
