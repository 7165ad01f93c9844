/*
 * Gives every output stream little-endian integer writes, each encoded into a small local array
 * and passed to the subclass's write().
 */
#include "core/stream/OutputStream.h"

#include "core/stream/ByteOrder.h"

namespace corvane {

void OutputStream::writeInt16(uint16_t value) {
  uint8_t b[2];
  storeLE16(b, value);
  write(b, 2);
}

void OutputStream::writeInt32(uint32_t value) {
  uint8_t b[4];
  storeLE32(b, value);
  write(b, 4);
}

void OutputStream::writeInt64(uint64_t value) {
  uint8_t b[8];
  storeLE64(b, value);
  write(b, 8);
}

}  // namespace corvane
