/*
 * Fills buffers from OpenSSL's RAND_bytes, throwing on failure, and shapes a random UUID.
 */
#include "platform/Random.h"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace corvane::platform {

void randomBytes(uint8_t* out, size_t length) {
  while (length > 0) {
    // RAND_bytes takes an int length, so longer requests are filled in INT_MAX-sized slices.
    int slice = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
    if (RAND_bytes(out, slice) != 1) throw std::runtime_error("RAND_bytes failed");
    out += slice;
    length -= static_cast<size_t>(slice);
  }
}

std::vector<uint8_t> randomBytes(size_t length) {
  std::vector<uint8_t> out(length);
  randomBytes(out.data(), length);
  return out;
}

std::array<uint8_t, 16> randomUuid() {
  std::array<uint8_t, 16> u{};
  randomBytes(u.data(), u.size());
  // The top nibble of byte 6 becomes 4 (the version), and the top two bits of byte 8 become 10
  // (the variant).
  u[6] = static_cast<uint8_t>((u[6] & 0x0F) | 0x40);
  u[8] = static_cast<uint8_t>((u[8] & 0x3F) | 0x80);
  return u;
}

}  // namespace corvane::platform
