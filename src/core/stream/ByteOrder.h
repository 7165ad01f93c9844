#pragma once

#include <cstdint>

namespace corvane {

// Little-endian integers in byte arrays, whatever the host: both formats
// store every integer this way.
inline uint16_t loadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t loadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint64_t loadLE64(const uint8_t* p) { return uint64_t{loadLE32(p)} | uint64_t{loadLE32(p + 4)} << 32; }

inline void storeLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void storeLE32(uint8_t* p, uint32_t v) {
  storeLE16(p, static_cast<uint16_t>(v));
  storeLE16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void storeLE64(uint8_t* p, uint64_t v) {
  storeLE32(p, static_cast<uint32_t>(v));
  storeLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace corvane
