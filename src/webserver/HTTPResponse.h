#pragma once

#include <cstdint>
#include <vector>

namespace corvane {

// The source of a response body. The connection reads it in chunks from the
// current offset; setOffset() moves to the start of a byte range.
class HTTPResponse {
 public:
  virtual ~HTTPResponse() = default;

  virtual uint64_t contentLength() const = 0;
  virtual uint64_t offset() const = 0;
  virtual void setOffset(uint64_t offset) = 0;
  // Up to `length` bytes from the current offset, advancing it; fewer at the
  // end, none past it.
  virtual std::vector<uint8_t> readDataOfLength(uint32_t length) = 0;
  // A source backed by an open file may name it, so its bytes go to the
  // socket straight from the file instead of through memory; -1 otherwise.
  virtual int fileDescriptor() const { return -1; }
};

}  // namespace corvane
