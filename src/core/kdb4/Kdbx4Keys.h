#pragma once

#include <cstdint>
#include <span>

#include "platform/SecretBytes.h"

namespace corvane {

// The keys of a KDBX 4 file, all from its master seed and the transformed
// (KDF output) key: the outer cipher's key SHA-256(seed ‖ transformed), and
// per HMAC block i the key SHA-512(i ‖ SHA-512(seed ‖ transformed ‖ 0x01)).
// The header's HMAC uses block index 2^64 - 1.
class Kdbx4Keys {
 public:
  static constexpr uint64_t kHeaderBlockIndex = UINT64_MAX;

  Kdbx4Keys(std::span<const uint8_t> masterSeed, const platform::SecretBytes& transformedKey);

  const platform::SecretBytes& cipherKey() const { return cipherKey_; }
  platform::SecretBytes blockKey(uint64_t index) const;

 private:
  platform::SecretBytes cipherKey_;
  platform::SecretBytes hmacKey_;
};

}  // namespace corvane
