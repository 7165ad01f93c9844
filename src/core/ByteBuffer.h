#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane {

class InputDataSource;

// An owned, fixed-size byte array, zero-filled at construction.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(uint32_t size) : bytes_(size, 0) {}
  // Allocates `size` zero bytes and fills them with one read from the source;
  // bytes the source does not deliver stay zero.
  ByteBuffer(uint32_t size, InputDataSource& dataSource);
  explicit ByteBuffer(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  virtual ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = default;
  ByteBuffer& operator=(const ByteBuffer&) = default;
  ByteBuffer(ByteBuffer&&) noexcept = default;
  ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

  uint8_t* _bytes() { return bytes_.data(); }
  const uint8_t* _bytes() const { return bytes_.data(); }
  uint32_t _size() const { return static_cast<uint32_t>(bytes_.size()); }
  std::span<const uint8_t> span() const { return bytes_; }

  // Equal exactly when sizes and bytes are equal.
  bool isEqual(const ByteBuffer& other) const { return this == &other || bytes_ == other.bytes_; }
  bool operator==(const ByteBuffer& other) const { return isEqual(other); }
  // h = 1, then h = h * 17 + byte for every byte (32-bit, wrapping).
  uint32_t hash() const;
  // "%02X " per byte.
  virtual std::string description() const;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace corvane
