/*
 * Little-endian integer writes built on each stream's own write: 0x1234 goes out as the bytes 34
 * 12.
 */
#include "core/kdb4/OutputStream.h"

namespace corvane {

void OutputStream::writeInt16(uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  write(b, 2);
}

void OutputStream::writeInt32(uint32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  write(b, 4);
}

void OutputStream::writeInt64(uint64_t value) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  write(b, 8);
}

}  // namespace corvane
