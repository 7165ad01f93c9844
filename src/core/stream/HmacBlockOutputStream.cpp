/*
 * Buffers writes into blocks of blockSize_ and writes each one as an HMAC-SHA-256 tag, a 4-byte
 * little-endian size and the data. The tag covers the 64-bit little-endian index, the size bytes
 * and the data, under the key for that block index. close() writes any partial block, then an
 * authenticated empty block, then closes the stream below.
 */
#include "core/stream/HmacBlockOutputStream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/kdb4/HmacSha256.h"

namespace corvane {

HmacBlockOutputStream::HmacBlockOutputStream(std::unique_ptr<OutputStream> outputStream, const Kdbx4Keys& keys,
                                             uint32_t blockSize)
    : outputStream_(std::move(outputStream)), keys_(keys), blockSize_(blockSize) {}

uint32_t HmacBlockOutputStream::write(const void* bytes, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t left = length;
  while (left > 0) {
    // A full block is written only when another byte is about to go in, so the final full block
    // waits for close().
    if (bufferOffset_ == blockSize_) writeBlock();
    if (buffer_.size() < blockSize_) buffer_.resize(blockSize_);
    uint32_t n = std::min(left, blockSize_ - bufferOffset_);
    std::memcpy(buffer_.data() + bufferOffset_, p, n);
    bufferOffset_ += n;
    p += n;
    left -= n;
  }
  return length;
}

void HmacBlockOutputStream::writeBlock() {
  std::array<uint8_t, 8> index{};
  for (size_t i = 0; i < 8; ++i) index[i] = static_cast<uint8_t>(blockIndex_ >> (8 * i));
  std::array<uint8_t, 4> size{};
  // The size is serialized low byte first; for example, 300 becomes 2C 01 00 00.
  for (size_t i = 0; i < 4; ++i) size[i] = static_cast<uint8_t>(bufferOffset_ >> (8 * i));
  // The index advances for every block written, including the terminating one.
  platform::SecretBytes key = keys_.blockKey(blockIndex_++);
  HmacSha256 hmac(key.span());
  hmac.update(index);
  hmac.update(size);
  hmac.update(std::span<const uint8_t>(buffer_.data(), bufferOffset_));
  outputStream_->write(hmac.finish());
  outputStream_->write(size);
  if (bufferOffset_ > 0) outputStream_->write(buffer_.data(), bufferOffset_);
  bufferOffset_ = 0;
}

void HmacBlockOutputStream::close() {
  if (closed_) return;
  closed_ = true;
  if (bufferOffset_ > 0) writeBlock();
  // The authenticated empty terminating block is always written.
  writeBlock();
  outputStream_->close();
}

}  // namespace corvane
