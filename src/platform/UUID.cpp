/*
 * Holds a 16-byte identifier, taken from the random source, from given bytes or from a data
 * source. description prints the bytes as uppercase hex in stored order, in groups of 8-4-4-4-12
 * digits. GetNewUUIDBase64 encodes a fresh identifier, and getAESUUID returns one shared constant.
 */
#include "platform/UUID.h"

#include <cstdio>
#include <cstring>

#include "platform/Base64.h"
#include "platform/NamedException.h"
#include "platform/Random.h"

namespace corvane {

UUID::UUID() : UUID(platform::randomUuid()) {}

void UUID::getBytes(uint8_t* destination, uint32_t length) const {
  // The check comes first, so nothing is copied into a buffer shorter than 16 bytes.
  if (length < 16) throw NamedException("IllegalArgumentException", "Length is less then 16 bytes");
  std::memcpy(destination, _bytes(), 16);
}

std::string UUID::description() const {
  const uint8_t* b = _bytes();
  // 32 hex digits, 4 dashes and the terminating NUL make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

std::string UUID::GetNewUUIDBase64() {
  UUID uuid;
  // The encoder returns bytes, which are copied into the string.
  std::vector<uint8_t> text = Base64::encode(uuid.span());
  return std::string(text.begin(), text.end());
}

const UUID& UUID::getAESUUID() {
  // Function-local static: created once, on first use, under the language's own lock.
  static const UUID aes(std::array<uint8_t, 16>{0x31, 0xC1, 0xF2, 0xE6, 0xBF, 0x71, 0x43, 0x50, 0xBE, 0x58, 0x05,
                                                0x21, 0x6A, 0xFC, 0x5A, 0xFF});
  return aes;
}

}  // namespace corvane
