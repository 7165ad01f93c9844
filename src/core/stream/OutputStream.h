#pragma once

#include <cstdint>
#include <span>

namespace corvane {

// A byte sink in the KDBX writer's chain (gzip -> hashed blocks -> AES -> memory).
// Each layer owns the one below it; close() finishes a layer and closes the
// one below.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Returns the count accepted.
  virtual uint32_t write(const void* bytes, uint32_t length) = 0;
  uint32_t write(std::span<const uint8_t> data) { return write(data.data(), static_cast<uint32_t>(data.size())); }
  void writeInt8(uint8_t value) { write(&value, 1); }
  void writeInt16(uint16_t value);
  void writeInt32(uint32_t value);
  void writeInt64(uint64_t value);
  virtual void close() {}
};

}  // namespace corvane
