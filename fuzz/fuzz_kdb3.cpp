// The KDB 1.x record parser on decrypted bodies: the first 8 bytes are the
// header's group and entry counts, the rest is the plain body.
#include <cstdint>
#include <vector>

#include "ProcessKeys.h"
#include "core/KdbFailures.h"
#include "core/kdb3/Kdb3Parser.h"
#include "core/stream/WrapperNSData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  drawProcessKeys();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint32_t groups = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
  uint32_t entries = uint32_t{data[4]} | uint32_t{data[5]} << 8 | uint32_t{data[6]} << 16 | uint32_t{data[7]} << 24;
  corvane::WrapperNSData body(std::vector<uint8_t>(data + 8, data + size));
  try {
    corvane::Kdb3Parser().parse(body, groups, entries);
  } catch (const corvane::KdbFailure&) {
  }
  return 0;
}
