#pragma once

#include <algorithm>
#include <cstdint>

namespace corvane {

// A span of bytes of a response body: the first byte and the number of bytes.
struct ByteRange {
  uint64_t location = 0;
  uint64_t length = 0;

  // One past the last byte.
  uint64_t end() const { return location + length; }

  // The overlap of two ranges, or {0, 0} when they do not overlap.
  static ByteRange intersection(const ByteRange& a, const ByteRange& b) {
    uint64_t start = std::max(a.location, b.location);
    uint64_t stop = std::min(a.end(), b.end());
    if (stop <= start) return {};
    return {start, stop - start};
  }

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace corvane
