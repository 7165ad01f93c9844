#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/kdb4/RandomStream.h"

namespace corvane {

// Salsa20/20 with a 256-bit key and a 64-bit nonce; the key stream is the
// output blocks for counter 0, 1, 2, ...
class Salsa20RandomStream : public RandomStream {
 public:
  // The fixed nonce KDBX uses for protected values.
  static constexpr std::array<uint8_t, 8> kIV = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};

  // key: the header's protected stream key (any length); the cipher key is its SHA-256.
  explicit Salsa20RandomStream(std::span<const uint8_t> key);
  // A stream over a raw 32-byte key and 8-byte nonce (what the published test vectors use).
  Salsa20RandomStream(const uint8_t* key32, const uint8_t* iv8);

  void xor_(std::span<uint8_t> data) override;

  void setKey(const uint8_t* key32);
  void setIV(const uint8_t* iv8);

 private:
  void updateState();

  std::array<uint32_t, 16> state_{};
  std::array<uint8_t, 64> keyStream_{};
  uint32_t index_ = 0;
};

}  // namespace corvane
