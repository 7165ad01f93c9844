/*
 * Converts bytes to hexadecimal text and single hex digits back to their values.
 */
#include "platform/Hex.h"

namespace corvane::platform {

const char* hexDigits(HexCase letters) {
  return letters == HexCase::kLower ? "0123456789abcdef" : "0123456789ABCDEF";
}

std::string toHex(std::span<const uint8_t> bytes, HexCase letters) {
  const char* digits = hexDigits(letters);
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High nibble first: 0x3C gives "3" and then "c", or "C" in upper case.
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Any character outside 0-9, a-f and A-F, such as 'g', yields -1.
  return -1;
}

}  // namespace corvane::platform
