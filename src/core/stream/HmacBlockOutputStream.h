#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kdb4/Kdbx4Keys.h"
#include "core/stream/OutputStream.h"

namespace corvane {

// Cuts the stream into HMAC blocks of blockSize bytes (tag, size, data) and
// ends it with an authenticated empty block. A full block is written only
// when more data comes or at close.
class HmacBlockOutputStream : public OutputStream {
 public:
  static constexpr uint32_t kDefaultBlockSize = 1048576;

  // keys must outlive this object.
  HmacBlockOutputStream(std::unique_ptr<OutputStream> outputStream, const Kdbx4Keys& keys,
                        uint32_t blockSize = kDefaultBlockSize);
  using OutputStream::write;
  uint32_t write(const void* bytes, uint32_t length) override;
  void close() override;

 private:
  void writeBlock();

  std::unique_ptr<OutputStream> outputStream_;
  const Kdbx4Keys& keys_;
  uint64_t blockIndex_ = 0;
  std::vector<uint8_t> buffer_;
  uint32_t bufferOffset_ = 0;
  uint32_t blockSize_;
  bool closed_ = false;
};

}  // namespace corvane
