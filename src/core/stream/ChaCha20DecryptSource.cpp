/*
 * Reads from the source straight into the caller's buffer and deciphers in place only the bytes
 * that actually arrived.
 */
#include "core/stream/ChaCha20DecryptSource.h"

#include "core/KdbFailures.h"

namespace corvane {

uint32_t ChaCha20DecryptSource::readBytes(void* destination, uint32_t length) {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t got = source_.readBytes(out, length);
  cipher_.apply(out, out, got);
  return got;
}

}  // namespace corvane
