#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane {

// The key stream that deciphers and enciphers protected values of a KDBX
// document: one continuous stream per document, consumed in document order.
class RandomStream {
 public:
  virtual ~RandomStream() = default;
  // XORs the next data.size() key-stream bytes into data, in place.
  virtual void xor_(std::span<uint8_t> data) = 0;
};

}  // namespace corvane
