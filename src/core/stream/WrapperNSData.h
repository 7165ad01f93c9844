#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/stream/InputDataSource.h"

namespace corvane {
namespace platform {
class MappedFile;
}

// The in-memory InputDataSource: over a memory-mapped file or over bytes it keeps.
class WrapperNSData : public InputDataSource {
 public:
  explicit WrapperNSData(std::vector<uint8_t> data);
  // Reads the file through a memory mapping. When the file cannot be read (or
  // is 4 GiB or larger) there is no data and every read returns 0 bytes.
  static std::unique_ptr<WrapperNSData> initWithContentsOfMappedFile(const std::string& path);
  ~WrapperNSData() override;
  WrapperNSData(const WrapperNSData&) = delete;
  WrapperNSData& operator=(const WrapperNSData&) = delete;

  uint32_t moveReadOffset(int32_t delta) override;
  uint32_t setReadOffset(uint32_t offset) override;
  uint32_t lengthOfRemainingReadbleBytes() override;
  uint32_t readBytes(void* destination, uint32_t length) override;
  std::optional<uint64_t> remaining() override { return bytes_.size() - offset_; }

  // False when the file could not be read.
  bool hasData() const { return hasData_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  WrapperNSData() = default;
  std::unique_ptr<platform::MappedFile> mapping_;
  std::vector<uint8_t> owned_;
  std::span<const uint8_t> bytes_;
  uint32_t offset_ = 0;
  bool hasData_ = true;
};

}  // namespace corvane
