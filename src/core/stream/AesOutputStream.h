#pragma once

#include <memory>
#include <vector>

#include "core/stream/OutputStream.h"
#include "platform/Cryptor.h"

namespace corvane {

// AES-256-CBC with PKCS#7 padding. Failures raise "EncryptError"/"Failed to encrypt".
class AesOutputStream : public OutputStream {
 public:
  // key: 32 bytes; iv: 16 bytes.
  AesOutputStream(std::unique_ptr<OutputStream> outputStream, const uint8_t* key, const uint8_t* iv);
  using OutputStream::write;
  uint32_t write(const void* bytes, uint32_t length) override;
  void close() override;

 private:
  std::unique_ptr<OutputStream> outputStream_;
  platform::Cryptor cryptor_;
  std::vector<uint8_t> buffer_;
  bool closed_ = false;
};

}  // namespace corvane
