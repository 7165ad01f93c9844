#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

// One queued read of a StreamSocket: up to a terminator, an exact length, or
// whatever is available. The buffer is filled in place.
struct ReadPacket {
  std::vector<uint8_t> buffer;
  size_t bytesDone = 0;
  double timeout = -1;  // seconds; negative: none
  // Terminator read: cap on the whole read (negative: none). Length read: the length.
  long maxLength = -1;
  long tag = 0;
  std::vector<uint8_t> term;  // empty: no terminator
  bool readAllAvailableData = false;
  uint64_t serial = 0;  // tells a stale timer from the current one
};

}  // namespace corvane
