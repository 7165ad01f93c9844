#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

// One queued write of a StreamSocket; the packet owns its bytes, so queueing
// copies nothing.
struct WritePacket {
  std::vector<uint8_t> buffer;
  size_t bytesDone = 0;
  long tag = 0;
  double timeout = -1;  // seconds; negative: none
  uint64_t serial = 0;
};

}  // namespace corvane
