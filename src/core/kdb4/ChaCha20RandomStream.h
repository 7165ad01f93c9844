#pragma once

#include <span>

#include "core/kdb4/ChaCha20Cipher.h"
#include "core/kdb4/RandomStream.h"
#include "platform/SecretBytes.h"

namespace corvane {

// The inner random stream of KDBX 4 files (id 3): ChaCha20 whose key and
// nonce are the first 32 and the next 12 bytes of SHA-512 of the inner
// header's stream key.
class ChaCha20RandomStream : public RandomStream {
 public:
  explicit ChaCha20RandomStream(std::span<const uint8_t> key);
  void xor_(std::span<uint8_t> data) override { cipher_.apply(data.data(), data.data(), data.size()); }

 private:
  explicit ChaCha20RandomStream(const platform::SecretBytes& digest) : cipher_(digest.data(), digest.data() + 32) {}
  ChaCha20Cipher cipher_;
};

}  // namespace corvane
