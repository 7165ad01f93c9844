/*
 * Byte-level UTF-8 helpers that tell code points apart by their continuation bytes (10xxxxxx) and
 * do not check that the input is well formed.
 */
#include "platform/ui/Utf8.h"

namespace corvane::platform::utf8 {
namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

size_t length(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if (!isContinuation(c)) ++n;
  return n;
}

void dropLast(std::string& text) {
  while (!text.empty() && isContinuation(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (!text.empty()) text.pop_back();
}

std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text)
    if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
  return out;
}

std::string prefix(std::string_view text, size_t columns) {
  size_t n = 0, i = 0;
  for (; i < text.size(); ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[i]))) {
      // Stops at the lead byte after `columns` code points; prefix("né!", 2) returns "né" with
      // both bytes of é.
      if (n == columns) break;
      ++n;
    }
  }
  return std::string(text.substr(0, i));
}

}  // namespace corvane::platform::utf8
