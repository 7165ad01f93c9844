#pragma once

#include <cstdint>
#include <vector>

#include "webserver/HTTPResponse.h"

namespace corvane {

// A response body held in memory (a generated page).
class HTTPDataResponse : public HTTPResponse {
 public:
  explicit HTTPDataResponse(std::vector<uint8_t> data) : data_(std::move(data)) {}

  uint64_t contentLength() const override { return data_.size(); }
  uint64_t offset() const override { return offset_; }
  // Keeps the low 32 bits, as the offset is a 32-bit count.
  void setOffset(uint64_t offset) override { offset_ = static_cast<uint32_t>(offset); }
  std::vector<uint8_t> readDataOfLength(uint32_t length) override;

 private:
  uint32_t offset_ = 0;
  std::vector<uint8_t> data_;
};

}  // namespace corvane
