/*
 * Buffers written bytes into blocks of bufferLength_ and writes each to the owned stream as index,
 * SHA-256, size and data. close() writes any partial last block, then an empty block with an
 * all-zero hash, then closes the stream below.
 */
#include "core/stream/HashedOutputStream.h"

#include <algorithm>
#include <cstring>

#include "platform/Digest.h"

namespace corvane {

HashedOutputStream::HashedOutputStream(std::unique_ptr<OutputStream> outputStream, uint32_t blockSize)
    : outputStream_(std::move(outputStream)), bufferLength_(blockSize) {}

uint32_t HashedOutputStream::write(const void* bytes, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t left = length;
  while (left > 0) {
    // A full buffer is flushed only when another byte is about to go in. A write that exactly
    // fills a block therefore leaves it in memory until the next write or close.
    if (bufferOffset_ == bufferLength_) writeHashedBlock();
    // The block buffer is allocated on the first write.
    if (buffer_.size() < bufferLength_) buffer_.resize(bufferLength_);
    uint32_t n = std::min(left, bufferLength_ - bufferOffset_);
    std::memcpy(buffer_.data() + bufferOffset_, p, n);
    bufferOffset_ += n;
    p += n;
    left -= n;
  }
  return length;
}

void HashedOutputStream::writeHashedBlock() {
  outputStream_->writeInt32(blockIndex_++);
  if (bufferOffset_ > 0) {
    outputStream_->write(platform::Digest::sha256(buffer_.data(), bufferOffset_));
  } else {
    uint8_t zeros[32] = {};
    outputStream_->write(zeros, 32);
  }
  outputStream_->writeInt32(bufferOffset_);
  if (bufferOffset_ > 0) outputStream_->write(buffer_.data(), bufferOffset_);
  bufferOffset_ = 0;
}

void HashedOutputStream::close() {
  if (closed_) return;
  closed_ = true;
  if (bufferOffset_ > 0) writeHashedBlock();
  // The empty terminating block is always written, after the partial block if there is one.
  writeHashedBlock();
  outputStream_->close();
}

}  // namespace corvane
