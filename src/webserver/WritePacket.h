#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

// One queued write of a StreamSocket: bytes the packet owns (so queueing
// copies nothing), or a region of an open file sent straight from the file.
struct WritePacket {
  std::vector<uint8_t> buffer;
  int fileDescriptor = -1;  // a file region when >= 0; the writer keeps it open
  uint64_t fileOffset = 0;
  size_t fileLength = 0;
  size_t bytesDone = 0;
  long tag = 0;
  double timeout = -1;  // seconds; negative: none
  uint64_t serial = 0;

  size_t length() const { return fileDescriptor >= 0 ? fileLength : buffer.size(); }
};

}  // namespace corvane
