/*
 * Serves an in-memory body in slices, each copied from the current offset, which then advances.
 */
#include "webserver/HTTPDataResponse.h"

#include <algorithm>

namespace corvane {

std::vector<uint8_t> HTTPDataResponse::readDataOfLength(uint32_t length) {
  if (offset_ >= data_.size()) return {};
  // For example, with 10 bytes at offset 8 and length 5, it copies 2 bytes and the offset becomes
  // 10.
  size_t count = std::min<size_t>(length, data_.size() - offset_);
  std::vector<uint8_t> chunk(data_.begin() + offset_, data_.begin() + offset_ + count);
  offset_ += static_cast<uint32_t>(count);
  return chunk;
}

}  // namespace corvane
