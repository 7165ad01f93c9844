#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Cryptor.h"
#include "platform/Digest.h"

namespace corvane {

// Encrypts plain text with AES-256-CBC (PKCS#7) onto the end of an output
// buffer and computes the SHA-256 of the plain text on the way.
class AESEncryptSource {
 public:
  // key: 32 bytes; iv: 16 bytes.
  AESEncryptSource(const uint8_t* key, const uint8_t* iv);

  // Attaches the output; it may already hold bytes (a header). The buffer must
  // outlive this object. Attaching the same buffer again has no effect.
  void setData(std::vector<uint8_t>& data);
  std::vector<uint8_t>* _data() const { return data_; }

  // Feeds plain text; raises "EncryptError" on failure.
  void update(const void* bytes, uint32_t size);
  // Flushes the last block with padding and finishes the hash.
  void final();
  // The SHA-256 of all plain text (after final()).
  const uint8_t* getHash() const { return hash_.data(); }

 private:
  void append(const uint8_t* bytes, size_t length);

  platform::Cryptor cryptor_;
  platform::Sha256 sha_;
  std::vector<uint8_t>* data_ = nullptr;
  size_t initDataLen_ = 0;
  uint32_t updatedBytes_ = 0;
  std::array<uint8_t, 64> buffer_{};
  std::array<uint8_t, 32> hash_{};
};

}  // namespace corvane
