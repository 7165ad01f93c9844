#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CHandles.h"

namespace corvane {

class HttpRequest;

// The body stream of a request: reads from bytes in memory or from a file,
// counts every byte read towards the bandwidth used in the current second
// and, when throttling is on, caps each read by what is left of the
// per-second allowance (waiting for the next second when none is left).
class MeteredInputStream {
 public:
  static std::unique_ptr<MeteredInputStream> inputStreamWithData(std::vector<uint8_t> data, HttpRequest* request);
  // Nothing when the file cannot be opened.
  static std::unique_ptr<MeteredInputStream> inputStreamWithFileAtPath(const std::string& path, HttpRequest* request);

  // Up to `length` bytes; 0 at the end.
  size_t read(uint8_t* buffer, size_t length);
  HttpRequest* request() const { return request_; }

  // Class-wide bandwidth accounting (0: no limit).
  static void setMaxBandwidthPerSecond(uint64_t bytes);
  static uint64_t maxBandwidthPerSecond();
  static uint64_t bandwidthUsedInLastSecond();
  static void resetBandwidthAccounting();

 private:
  MeteredInputStream() = default;
  static size_t allowance(size_t wanted);
  static void recordBytes(size_t count);

  std::vector<uint8_t> data_;
  size_t offset_ = 0;
  platform::UniqueFile file_;
  HttpRequest* request_ = nullptr;
};

}  // namespace corvane
