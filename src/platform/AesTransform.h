#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/Cryptor.h"

namespace corvane::platform {

// Repeated AES-256-ECB encryption of 32 bytes in place, the inner loop of the
// key transform. With the processor's AES instructions both 16-byte blocks go
// through the rounds together; otherwise every round is one 32-byte update of
// an ECB cryptor created once.
class AesTransform {
 public:
  explicit AesTransform(const uint8_t* key32);
  ~AesTransform();
  AesTransform(const AesTransform&) = delete;
  AesTransform& operator=(const AesTransform&) = delete;

  // Encrypts the two blocks at data (32 bytes) `times` times.
  void encrypt(uint8_t* data, uint64_t times);

  // Whether the processor's AES instructions are in use.
  bool usesAesInstructions() const { return hardware_; }
  // For tests and benchmarks: use the cryptor even when the instructions exist.
  void forceCryptor() { hardware_ = false; }

 private:
  bool hardware_;
  alignas(16) std::array<uint8_t, 15 * 16> roundKeys_{};
  Cryptor cryptor_;
};

}  // namespace corvane::platform
