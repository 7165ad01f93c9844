#pragma once

#include <memory>
#include <vector>

#include "core/stream/OutputStream.h"

namespace corvane {

// Cuts the stream into hashed blocks of blockSize bytes (index, SHA-256,
// size, data) and ends it with an empty block whose hash is all zeros. A full
// block is written only when more data comes or at close.
class HashedOutputStream : public OutputStream {
 public:
  static constexpr uint32_t kDefaultBlockSize = 1048576;

  HashedOutputStream(std::unique_ptr<OutputStream> outputStream, uint32_t blockSize);
  using OutputStream::write;
  uint32_t write(const void* bytes, uint32_t length) override;
  void close() override;

 private:
  void writeHashedBlock();

  std::unique_ptr<OutputStream> outputStream_;
  uint32_t blockIndex_ = 0;
  std::vector<uint8_t> buffer_;
  uint32_t bufferOffset_ = 0;
  uint32_t bufferLength_;
  bool closed_ = false;
};

}  // namespace corvane
