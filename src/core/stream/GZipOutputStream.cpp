/*
 * Compresses written bytes with zlib deflate in a gzip wrapper. Each filled 16 KiB buffer is
 * passed to the owned stream as soon as it is produced. close() drives deflate with Z_FINISH until
 * the gzip trailer is out, ends the deflater and closes the stream below. After any failure the
 * deflater is ended and active_ is cleared, so later write() and close() calls raise instead of
 * using an ended z_stream.
 */
#include "core/stream/GZipOutputStream.h"

#include "core/KdbFailures.h"

namespace corvane {

namespace {
// A 15-bit window with a gzip wrapper.
constexpr int kGzipWindowBits = 31;
// zlib's default memory level for the compression state.
constexpr int kMemLevel = 8;
}  // namespace

GZipOutputStream::GZipOutputStream(std::unique_ptr<OutputStream> outputStream)
    : outputStream_(std::move(outputStream)) {
  if (deflateInit2(&zstream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw KdbFailure(FailureCode::IOException, failure::kFailedToInitializeZlib);
  }
  active_ = true;
}

GZipOutputStream::~GZipOutputStream() { endDeflater(); }

void GZipOutputStream::endDeflater() {
  if (active_) deflateEnd(&zstream_);
  active_ = false;
}

// Raises when the stream below accepts fewer bytes than it was given, ending the deflater first.
void GZipOutputStream::pass(uint32_t produced) {
  if (produced == 0) return;
  if (outputStream_->write(buffer_.data(), produced) != produced) {
    endDeflater();
    throw KdbFailure(FailureCode::IOException, failure::kFailedToWrite);
  }
}

uint32_t GZipOutputStream::write(const void* bytes, uint32_t length) {
  if (!active_) throw KdbFailure(FailureCode::IOException, failure::kFailedToDeflate);
  zstream_.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(bytes));
  zstream_.avail_in = length;
  // deflate can hold input in its internal state. The loop repeats while it filled the whole
  // buffer, since more output may be pending, or while input remains. A zero-length write runs the
  // loop once.
  do {
    zstream_.next_out = buffer_.data();
    zstream_.avail_out = kBufferSize;
    if (deflate(&zstream_, Z_NO_FLUSH) == Z_STREAM_ERROR) {
      endDeflater();
      throw KdbFailure(FailureCode::IOException, failure::kFailedToDeflate);
    }
    pass(kBufferSize - zstream_.avail_out);
  } while (zstream_.avail_out == 0 || zstream_.avail_in > 0);
  return length;
}

void GZipOutputStream::close() {
  if (closed_) return;
  // Marked closed first, so a second close() returns quietly even after a failure.
  closed_ = true;
  if (!active_) throw KdbFailure(FailureCode::IOException, failure::kFailedToFlushStream);
  int result;
  do {
    zstream_.next_out = buffer_.data();
    zstream_.avail_out = kBufferSize;
    result = deflate(&zstream_, Z_FINISH);
    if (result == Z_STREAM_ERROR) {
      endDeflater();
      throw KdbFailure(FailureCode::IOException, failure::kFailedToFlushStream);
    }
    pass(kBufferSize - zstream_.avail_out);
  } while (result != Z_STREAM_END);
  endDeflater();
  outputStream_->close();
}

}  // namespace corvane
