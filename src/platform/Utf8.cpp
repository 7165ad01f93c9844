/*
 * Checks UTF-8 by decoding each multi-byte sequence from its lead byte and continuation bytes,
 * then rejecting overlong forms, surrogates and values above U+10FFFF; bytes below 0x80 pass one
 * at a time.
 */
#include "platform/Utf8.h"

#include <cstdint>

namespace corvane::platform {

bool isValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t minimum;
    uint32_t c;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, minimum = 0x80, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, minimum = 0x800, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, minimum = 0x10000, c = lead & 0x07;
    } else {
      return false;
    }
    // The lead byte needs `extra` bytes after it: a two-byte lead as the last byte leaves size - i
    // = 1, which is not more than extra = 1, so it fails.
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms fail here: C0 80 decodes to 0, below the minimum 0x80.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace corvane::platform
