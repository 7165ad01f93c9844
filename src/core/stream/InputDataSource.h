#pragma once

#include <cstdint>
#include <optional>

namespace corvane {

// A sequential, pull-style byte source. A source that cannot seek or does not
// know its length raises "UnsupportedMethod" from the operations it cannot do.
class InputDataSource {
 public:
  virtual ~InputDataSource() = default;

  // Moves the read position by delta; returns the new position.
  virtual uint32_t moveReadOffset(int32_t delta) = 0;
  // Sets the absolute read position; returns the new position.
  virtual uint32_t setReadOffset(uint32_t offset) = 0;
  // Bytes left to read.
  virtual uint32_t lengthOfRemainingReadbleBytes() = 0;
  // Copies up to length bytes; fewer than asked means the source is exhausted.
  virtual uint32_t readBytes(void* destination, uint32_t length) = 0;
  // Bytes left to read when the source knows it (bytes in memory do; a
  // decrypting or decompressing stream does not), without raising anything.
  virtual std::optional<uint64_t> remaining() { return std::nullopt; }
};

}  // namespace corvane
