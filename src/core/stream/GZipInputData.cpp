/*
 * Inflates compressed data pulled from another source. readBlock() fills out_ with up to kOutSize
 * inflated bytes, refilling in_ from the source whenever zlib has consumed it. readBytes() copies
 * from out_ and calls readBlock() again when it is drained. The zlib state is ended at stream end,
 * on an error, or in the destructor. active_ makes sure inflateEnd runs at most once.
 */
#include "core/stream/GZipInputData.h"

#include <algorithm>
#include <cstring>

#include "core/KdbFailures.h"

namespace corvane {
namespace {
// A 15-bit window, with automatic detection of a zlib or gzip wrapper.
constexpr int kWindowBits = 47;
}  // namespace

GZipInputData::GZipInputData(InputDataSource& source) : zipped_(source), in_(kInSize), out_(kOutSize) {
  if (inflateInit2(&stream_, kWindowBits) != Z_OK) {
    throw KdbFailure(FailureCode::AppError, failure::kInflateInitFailure);
  }
  active_ = true;
}

GZipInputData::~GZipInputData() { endInflater(); }

void GZipInputData::endInflater() {
  if (active_) inflateEnd(&stream_);
  active_ = false;
}

bool GZipInputData::readBlock() {
  if (eoz_) {
    outSize_ = 0;
    return false;
  }
  // Each call hands zlib the whole output buffer and loops until it is full or the stream ends.
  stream_.next_out = out_.data();
  stream_.avail_out = kOutSize;
  do {
    if (stream_.avail_in == 0) {
      inSize_ = zipped_.readBytes(in_.data(), kInSize);
      // The source running dry before zlib reports Z_STREAM_END means the compressed data was cut
      // short.
      if (inSize_ == 0) {
        endInflater();
        eoz_ = true;  // nothing more will come out of this stream
        throw KdbFailure(FailureCode::InvalidData, failure::kUnzipError);
      }
      stream_.next_in = in_.data();
      stream_.avail_in = inSize_;
    }
    int result = inflate(&stream_, Z_NO_FLUSH);
    // Z_STREAM_END leaves the loop normally, keeping whatever was produced. Any other non-Z_OK
    // result, such as Z_DATA_ERROR, is treated as damage.
    if (result != Z_OK) {
      endInflater();
      eoz_ = true;
      if (result != Z_STREAM_END) throw KdbFailure(FailureCode::InvalidData, failure::kUnzipError);
      break;
    }
  } while (stream_.avail_out != 0);
  outSize_ = kOutSize - stream_.avail_out;
  return true;
}

uint32_t GZipInputData::readBytes(void* destination, uint32_t length) {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t delivered = 0;
  while (delivered < length) {
    if (outOffset_ >= outSize_) {
      outOffset_ = 0;
      if (!readBlock()) return delivered;
      // The last call can end the stream with zero new bytes. The loop then goes round, and the
      // next readBlock() returns false because eoz_ is set.
      if (outSize_ == 0) continue;
    }
    uint32_t n = std::min(length - delivered, outSize_ - outOffset_);
    std::memcpy(out + delivered, out_.data() + outOffset_, n);
    outOffset_ += n;
    delivered += n;
  }
  return delivered;
}

}  // namespace corvane
