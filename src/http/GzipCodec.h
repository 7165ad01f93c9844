#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// gzip bodies of HTTP messages over zlib. Inflating detects a zlib or gzip
// header by itself and succeeds only when the compressed stream ends;
// deflating writes gzip framing at the default level.
class GzipCodec {
 public:
  // zlib's status of a failed run (Z_DATA_ERROR, Z_BUF_ERROR for a truncated
  // stream, Z_ERRNO for a file that cannot be read or written).
  struct Failure {
    int code;
  };

  static std::optional<std::vector<uint8_t>> compressData(std::span<const uint8_t> data);
  static std::optional<std::vector<uint8_t>> uncompressZippedData(std::span<const uint8_t> data,
                                                                  int* failureCode = nullptr);
  // File-to-file twins; they return 0 (Z_OK) on success, else the failure code,
  // and leave no partial destination behind.
  static int compressDataFromFile(const std::string& sourcePath, const std::string& destinationPath);
  static int uncompressZippedDataFromFile(const std::string& sourcePath, const std::string& destinationPath);
};

}  // namespace corvane
