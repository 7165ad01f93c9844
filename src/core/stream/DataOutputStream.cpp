/*
 * Appends every written byte to the in-memory vector exposed by data(); nothing is passed on.
 */
#include "core/stream/DataOutputStream.h"

namespace corvane {

uint32_t DataOutputStream::write(const void* bytes, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  data_.insert(data_.end(), p, p + length);
  return length;
}

}  // namespace corvane
