/*
 * Produces the RC4 keystream for protected values. The constructor runs the key schedule, fills
 * the first 1024-byte batch and starts reading at its byte 512, which drops the first 512 output
 * bytes.
 */
#include "core/kdb4/Arc4RandomStream.h"

#include <stdexcept>
#include <utility>

namespace corvane {

Arc4RandomStream::Arc4RandomStream(std::span<const uint8_t> key) {
  if (key.empty()) throw std::invalid_argument("RC4 key must not be empty");
  for (uint32_t n = 0; n < 256; ++n) state_[n] = static_cast<uint8_t>(n);
  uint32_t j = 0;
  for (uint32_t n = 0; n < 256; ++n) {
    j = (j + state_[n] + key[n % key.size()]) & 0xFF;
    std::swap(state_[n], state_[j]);
  }
  i_ = 0;
  j_ = 0;
  updateState();
  index_ = kDropped;
}

void Arc4RandomStream::updateState() {
  for (uint32_t n = 0; n < kBatchSize; ++n) {
    i_ = (i_ + 1) & 0xFF;
    j_ = (j_ + state_[i_]) & 0xFF;
    std::swap(state_[i_], state_[j_]);
    buffer_[n] = state_[(state_[i_] + state_[j_]) & 0xFF];
  }
}

void Arc4RandomStream::xor_(std::span<uint8_t> data) {
  for (uint8_t& byte : data) {
    // Index 0 means the batch is used up, so the next 1024 bytes are generated, with the state
    // carried over.
    if (index_ == 0) updateState();
    byte ^= buffer_[index_];
    index_ = (index_ + 1) % kBatchSize;
  }
}

}  // namespace corvane
