/*
 * Standard-alphabet Base64; encode always pads to a multiple of four. The span decoder reads
 * groups of four and turns unknown characters into zero bits. The string_view decoder skips every
 * non-alphabet character, '=' included, and appends to the caller's vector.
 */
#include "platform/Base64.h"

#include <array>

namespace corvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 marks every byte outside the alphabet.
constexpr std::array<int8_t, 256> makeValues() {
  std::array<int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return values;
}
constexpr std::array<int8_t, 256> kValues = makeValues();

}  // namespace

std::vector<uint8_t> Base64::encode(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  size_t rest = data.size() - i;
  // One leftover byte gives two characters and "==", and two leftover bytes give three characters
  // and "="; for example, 0x4D encodes as "TQ==".
  if (rest > 0) {
    uint32_t v = uint32_t{data[i]} << 16;
    if (rest == 2) v |= uint32_t{data[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::vector<uint8_t> Base64::decode(std::span<const uint8_t> text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    // Characters missing from a final short group count as "=".
    uint8_t c[4];
    for (size_t k = 0; k < 4; ++k) c[k] = i + k < text.size() ? text[i + k] : '=';
    uint8_t x[4];
    for (size_t k = 0; k < 4; ++k) x[k] = static_cast<uint8_t>(kValues[c[k]] < 0 ? 0 : kValues[c[k]]);
    // Each byte is written only when neither of its two source characters is '=': "TQ==" yields
    // 19<<2 | 16>>4 = 0x4D and nothing more.
    if (c[0] != '=' && c[1] != '=') out.push_back(static_cast<uint8_t>(x[0] << 2 | x[1] >> 4));
    if (c[1] != '=' && c[2] != '=') out.push_back(static_cast<uint8_t>(x[1] << 4 | x[2] >> 2));
    if (c[2] != '=' && c[3] != '=') out.push_back(static_cast<uint8_t>(x[2] << 6 | x[3]));
  }
  return out;
}

void Base64::decode(std::string_view text, std::vector<uint8_t>& to) {
  uint32_t group = 0;
  int count = 0;
  for (char ch : text) {
    int8_t v = kValues[static_cast<uint8_t>(ch)];
    if (v < 0) continue;
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      to.push_back(static_cast<uint8_t>(group >> 16));
      to.push_back(static_cast<uint8_t>(group >> 8));
      to.push_back(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // Two leftover characters hold 12 bits, one byte in the top 8; three hold 18 bits, two bytes; a
  // single leftover character is dropped.
  if (count == 2) {
    to.push_back(static_cast<uint8_t>(group >> 4));
  } else if (count == 3) {
    to.push_back(static_cast<uint8_t>(group >> 10));
    to.push_back(static_cast<uint8_t>(group >> 2));
  }
}

}  // namespace corvane
