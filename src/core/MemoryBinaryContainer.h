#pragma once

#include <memory>

#include "core/BinaryContainer.h"
#include "core/ByteBuffer.h"

namespace corvane {

// The in-memory BinaryContainer. Only the first store has an effect.
class MemoryBinaryContainer : public BinaryContainer {
 public:
  uint32_t getSize() const override { return buffer_ ? buffer_->_size() : 0; }
  const uint8_t* getBinary() const override { return buffer_ ? buffer_->_bytes() : nullptr; }
  void storeBinary(InputDataSource& source, uint32_t size) override {
    if (!buffer_) buffer_ = std::make_unique<ByteBuffer>(size, source);
  }
  // Keeps bytes already in memory (the first store only, like storeBinary).
  void storeBytes(std::span<const uint8_t> bytes) {
    if (!buffer_) buffer_ = std::make_unique<ByteBuffer>(bytes);
  }

 private:
  std::unique_ptr<ByteBuffer> buffer_;
};

}  // namespace corvane
