#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/kdb4/RandomStream.h"

namespace corvane {

// The ARC4 variant of the protected-value stream: RC4 keyed with the header's
// key as it is, its first 512 output bytes dropped, then produced in batches
// of 1024 bytes with no gap between batches.
class Arc4RandomStream : public RandomStream {
 public:
  static constexpr uint32_t kBatchSize = 1024;
  static constexpr uint32_t kDropped = 512;

  // key: must not be empty (RC4 has no key schedule for an empty key).
  explicit Arc4RandomStream(std::span<const uint8_t> key);

  void xor_(std::span<uint8_t> data) override;

 private:
  void updateState();

  std::array<uint8_t, 256> state_{};
  uint32_t i_ = 0;
  uint32_t j_ = 0;
  std::array<uint8_t, kBatchSize> buffer_{};
  uint32_t index_ = 0;
};

}  // namespace corvane
