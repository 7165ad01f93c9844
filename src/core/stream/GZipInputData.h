#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "platform/SecretBytes.h"

#include "core/stream/StreamSource.h"

namespace corvane {

// Inflates a gzip (or zlib-wrapped) stream from the source below as it is
// read, 16 KiB of input and 32 KiB of output at a time. Forward reading only.
class GZipInputData : public StreamSource {
 public:
  static constexpr uint32_t kInSize = 16384;
  static constexpr uint32_t kOutSize = 32768;

  // source: must outlive this object. Raises "AppError"/"InflateInitFailure".
  explicit GZipInputData(InputDataSource& source);
  ~GZipInputData() override;
  GZipInputData(const GZipInputData&) = delete;
  GZipInputData& operator=(const GZipInputData&) = delete;

  // Fewer bytes than asked only at the end of the decompressed data; damaged
  // or cut-short data raises "InvalidData"/"UnzipError".
  uint32_t readBytes(void* destination, uint32_t length) override;

 private:
  bool readBlock();
  void endInflater();

  z_stream stream_{};
  bool active_ = false;
  bool eoz_ = false;
  InputDataSource& zipped_;
  std::vector<uint8_t> in_;
  uint32_t inSize_ = 0;
  platform::SecretBytes out_;  // plain document: wiped
  uint32_t outSize_ = 0;
  uint32_t outOffset_ = 0;
};

}  // namespace corvane
