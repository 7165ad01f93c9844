/*
 * Declares a gzip-compressing link in an output chain. It owns the stream below and a live zlib
 * deflate state, so copying is deleted to keep deflateEnd from running twice.
 */
#pragma once

#include <zlib.h>

#include <array>
#include <memory>

#include "core/stream/OutputStream.h"

namespace corvane {

// gzip compression at the default level. Failures raise "IOException" with
// the step that failed.
class GZipOutputStream : public OutputStream {
 public:
  // Output buffer size; each deflate call fills up to this much before passing it on.
  static constexpr uint32_t kBufferSize = 16384;

  explicit GZipOutputStream(std::unique_ptr<OutputStream> outputStream);
  ~GZipOutputStream() override;
  GZipOutputStream(const GZipOutputStream&) = delete;
  GZipOutputStream& operator=(const GZipOutputStream&) = delete;

  using OutputStream::write;
  uint32_t write(const void* bytes, uint32_t length) override;
  void close() override;

 private:
  void pass(uint32_t produced);
  void endDeflater();

  std::unique_ptr<OutputStream> outputStream_;
  z_stream zstream_{};
  // True between a successful deflateInit2 and deflateEnd; write() and close() raise when it is
  // false.
  bool active_ = false;
  bool closed_ = false;
  std::array<uint8_t, kBufferSize> buffer_{};
};

}  // namespace corvane
