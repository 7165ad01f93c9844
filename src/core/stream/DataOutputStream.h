#pragma once

#include <cstdint>
#include <vector>

#include "core/stream/OutputStream.h"

namespace corvane {

// The end of the chain: collects everything in memory.
class DataOutputStream : public OutputStream {
 public:
  using OutputStream::write;
  uint32_t write(const void* bytes, uint32_t length) override;
  const std::vector<uint8_t>& data() const { return data_; }
  std::vector<uint8_t>& data() { return data_; }

 private:
  std::vector<uint8_t> data_;
};

}  // namespace corvane
