#pragma once

#include <cstdint>
#include <vector>

#include "core/stream/StreamSource.h"
#include "platform/Cryptor.h"
#include "platform/SecretBytes.h"

namespace corvane {

// An InputDataSource that decrypts AES-256-CBC (PKCS#7) from another source as
// it is read, 512 KiB at a time. It can only move forward.
class AESDecryptSource : public StreamSource {
 public:
  static constexpr uint32_t kChunkSize = 524288;

  // key: 32 bytes; iv: 16 bytes. The source must outlive this object.
  AESDecryptSource(InputDataSource& source, const uint8_t* key, const uint8_t* iv);

  // Reads and discards delta bytes; a negative delta raises "UnsupportedMethod". Returns 0.
  uint32_t moveReadOffset(int32_t delta) override;
  // Fewer bytes than asked only at the end of the plain text. A wrong key or
  // damaged cipher text raises "DecryptError".
  uint32_t readBytes(void* destination, uint32_t length) override;

 private:
  bool decrypt();

  InputDataSource& source_;
  platform::Cryptor cryptor_;
  std::vector<uint8_t> inputBuffer_;
  platform::SecretBytes outputBuffer_;  // plain text: wiped
  uint32_t bufferOffset_ = 0;
  uint32_t bufferSize_ = 0;
  bool eof_ = false;
};

}  // namespace corvane
