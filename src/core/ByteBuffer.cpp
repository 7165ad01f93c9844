/*
 * Reading, hashing and hex output for the owned byte array.
 */
#include "core/ByteBuffer.h"

#include <cstdio>

#include "core/stream/InputDataSource.h"

namespace corvane {

ByteBuffer::ByteBuffer(uint32_t size, InputDataSource& dataSource) : bytes_(size, 0) {
  // A zero size skips the read, so nothing is taken from the source.
  if (size > 0) dataSource.readBytes(bytes_.data(), size);
}

ByteBuffer::~ByteBuffer() = default;

uint32_t ByteBuffer::hash() const {
  uint32_t h = 1;
  // E.g. bytes {1, 2}: 1*17+1 = 18, then 18*17+2 = 308.
  for (uint8_t b : bytes_) h = h * 17u + b;
  return h;
}

std::string ByteBuffer::description() const {
  std::string out;
  out.reserve(bytes_.size() * 3);
  char hex[4];
  for (uint8_t b : bytes_) {
    // Four chars hold two hex digits, a space and the terminator. The result ends with a trailing
    // space.
    std::snprintf(hex, sizeof hex, "%02X ", b);
    out += hex;
  }
  return out;
}

}  // namespace corvane
