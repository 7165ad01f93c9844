#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace corvane {

// Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
class Base64 {
 public:
  static std::vector<uint8_t> encode(std::span<const uint8_t> data);
  // Strict decoder for plain Base64 text: groups of four, "=" ends a group.
  static std::vector<uint8_t> decode(std::span<const uint8_t> text);
  static std::vector<uint8_t> decode(std::string_view text) {
    return decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  // Tolerant decoder: skips every byte outside the alphabet (blanks, line
  // breaks, "="); a final partial group of k characters gives k - 1 bytes.
  static void decode(std::string_view text, std::vector<uint8_t>& to);
};

}  // namespace corvane
