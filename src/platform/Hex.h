#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace corvane::platform {

enum class HexCase { kLower, kUpper };

// Two hexadecimal digits per byte, no separators.
std::string toHex(std::span<const uint8_t> bytes, HexCase letters = HexCase::kLower);
// The value of one hexadecimal digit, or -1.
int hexDigitValue(char c);
// "0123456789abcdef" or its upper-case twin.
const char* hexDigits(HexCase letters);

}  // namespace corvane::platform
