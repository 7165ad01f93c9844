#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "webserver/ReadPacket.h"

namespace corvane {

// Fills read packets from a byte stream: exact lengths, everything
// available, or up to a terminator. Without read-ahead a terminator read
// takes no byte past the terminator; with it, it takes chunks and keeps the
// surplus after the terminator for the next read. Knows nothing of sockets:
// the bytes come from a receive function.
class ReadBuffer {
 public:
  // Read-ahead and read-all reads take this many bytes at a time.
  static constexpr size_t kChunkSize = 256;

  // Like recv(): the count of bytes received, 0 at the end of the stream,
  // -1 with errno set (EAGAIN: nothing more for now).
  using Receive = std::function<long(uint8_t* into, size_t length)>;

  struct Outcome {
    bool done = false;         // the packet is complete
    bool maxedOut = false;     // the cap was reached without the terminator
    bool endOfStream = false;  // the peer ended the stream
    std::optional<int> error;  // errno of a failed receive
    size_t bytesRead = 0;      // taken into the packet by this call
  };

  explicit ReadBuffer(bool readAhead = false) : readAhead_(readAhead) {}
  void setReadAhead(bool readAhead) { readAhead_ = readAhead; }
  bool readAhead() const { return readAhead_; }

  // Takes what the buffer holds, then what `receive` gives, until the packet
  // completes, the cap is reached, or the stream has nothing more for now.
  Outcome fill(ReadPacket& packet, const Receive& receive);

  // Bytes received but not handed to a read.
  std::span<const uint8_t> unread() const { return std::span<const uint8_t>(bytes_).subspan(offset_); }
  // Puts bytes back in front of the unread ones.
  void putBack(std::span<const uint8_t> bytes);
  void append(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void clear();

 private:
  size_t bytesToTake(const ReadPacket& packet) const;
  bool absorb(ReadPacket& packet, size_t before, bool fromBuffer);

  bool readAhead_;
  std::vector<uint8_t> bytes_;
  size_t offset_ = 0;
};

}  // namespace corvane
