#pragma once

#include <cstdint>

#include "core/kdb4/ChaCha20Cipher.h"
#include "core/stream/StreamSource.h"

namespace corvane {

// An InputDataSource that deciphers the ChaCha20 outer cipher of a KDBX 4
// payload as it is read, straight into the caller's buffer. Forward only.
class ChaCha20DecryptSource : public StreamSource {
 public:
  // key: 32 bytes; nonce: 12 bytes. The source must outlive this object.
  ChaCha20DecryptSource(InputDataSource& source, const uint8_t* key, const uint8_t* nonce)
      : source_(source), cipher_(key, nonce) {}

  uint32_t readBytes(void* destination, uint32_t length) override;

 private:
  InputDataSource& source_;
  ChaCha20Cipher cipher_;
};

}  // namespace corvane
