/*
 * Implements the stages chained for a save: an in-memory collector, AES-CBC encryption, hashed
 * blocks and gzip. Each stage owns the stream below it and passes bytes down as it produces them.
 * Its close() writes its own tail before closing the stream below, so closing the top stage
 * finishes the whole chain. The closed_ flag makes a second close() do nothing.
 */
#include <algorithm>
#include <cstring>

#include "core/kdb4/AesOutputStream.h"
#include "core/kdb4/DataOutputStream.h"
#include "core/kdb4/GZipOutputStream.h"
#include "core/kdb4/HashedOutputStream.h"
#include "core/kdb4/Kdb4Failures.h"
#include "core/KdbFailures.h"
#include "platform/Digest.h"
#include "platform/NamedException.h"

namespace corvane {

void OutputStream::writeInt16(uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  write(b, 2);
}

void OutputStream::writeInt32(uint32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  write(b, 4);
}

void OutputStream::writeInt64(uint64_t value) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  write(b, 8);
}

// Appends everything and always reports the full length.
uint32_t DataOutputStream::write(const void* bytes, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  data_.insert(data_.end(), p, p + length);
  return length;
}

AesOutputStream::AesOutputStream(std::unique_ptr<OutputStream> outputStream, const uint8_t* key, const uint8_t* iv)
    : outputStream_(std::move(outputStream)),
      cryptor_(platform::Cryptor::Operation::Encrypt, platform::Cryptor::Mode::CbcPkcs7, key, iv),
      buffer_(1024) {}

uint32_t AesOutputStream::write(const void* bytes, uint32_t length) {
  // The buffer only grows, starting from 1024 bytes, to what the cryptor says this update may
  // produce.
  size_t needed = cryptor_.outputLength(length, false);
  if (needed > buffer_.size()) buffer_.resize(needed);
  size_t written = 0;
  if (!cryptor_.update(static_cast<const uint8_t*>(bytes), length, buffer_.data(), written)) {
    throw NamedException(failure::kEncryptError, kdb4failure::kFailedToEncrypt);
  }
  // CBC holds back an incomplete block, so a short write may yield no output at all until later
  // writes or close().
  if (written > 0) outputStream_->write(buffer_.data(), static_cast<uint32_t>(written));
  return length;
}

void AesOutputStream::close() {
  if (closed_) return;
  closed_ = true;
  size_t written = 0;
  // final emits the last block with its PKCS#7 padding.
  if (!cryptor_.final(buffer_.data(), written)) throw NamedException(failure::kEncryptError, kdb4failure::kFailedToEncrypt);
  if (written > 0) outputStream_->write(buffer_.data(), static_cast<uint32_t>(written));
  // The stream below is closed only after the padded block has reached it.
  outputStream_->close();
}

HashedOutputStream::HashedOutputStream(std::unique_ptr<OutputStream> outputStream, uint32_t blockSize)
    : outputStream_(std::move(outputStream)), bufferLength_(blockSize) {}

uint32_t HashedOutputStream::write(const void* bytes, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t left = length;
  while (left > 0) {
    // A full block is flushed only when another byte arrives. With a block size of 4, a write of
    // exactly 4 bytes stays buffered until the next write or close().
    if (bufferOffset_ == bufferLength_) writeHashedBlock();
    if (buffer_.size() < bufferLength_) buffer_.resize(bufferLength_);
    uint32_t n = std::min(left, bufferLength_ - bufferOffset_);
    std::memcpy(buffer_.data() + bufferOffset_, p, n);
    bufferOffset_ += n;
    p += n;
    left -= n;
  }
  return length;
}

// Each block is a little-endian uint32 index, 32 bytes of SHA-256 over the data (or zeros when it
// is empty), a uint32 length and the data itself.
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
  // An empty block always ends the stream. With a block size of 4, writing 10 bytes gives blocks 0
  // and 1 of 4 bytes, block 2 of 2 bytes at close, then the empty block 3.
  writeHashedBlock();
  outputStream_->close();
}

namespace {
// A 15-bit window with a gzip wrapper.
constexpr int kGzipWindowBits = 31;
constexpr int kMemLevel = 8;
}  // namespace

GZipOutputStream::GZipOutputStream(std::unique_ptr<OutputStream> outputStream)
    : outputStream_(std::move(outputStream)) {
  if (deflateInit2(&zstream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw NamedException(kdb4failure::kIOException, kdb4failure::kFailedToInitializeZlib);
  }
  active_ = true;
}

GZipOutputStream::~GZipOutputStream() { endDeflater(); }

// active_ makes deflateEnd run at most once, whether it is reached from a failure, from close or
// from the destructor.
void GZipOutputStream::endDeflater() {
  if (active_) deflateEnd(&zstream_);
  active_ = false;
}

void GZipOutputStream::pass(uint32_t produced) {
  if (produced == 0) return;
  // A short write below counts as a failure, and the deflater is released before the throw.
  if (outputStream_->write(buffer_.data(), produced) != produced) {
    endDeflater();
    throw NamedException(kdb4failure::kIOException, kdb4failure::kFailedToWrite);
  }
}

uint32_t GZipOutputStream::write(const void* bytes, uint32_t length) {
  if (!active_) throw NamedException(kdb4failure::kIOException, kdb4failure::kFailedToDeflate);
  // zlib's next_in is not const, but deflate does not write through it.
  zstream_.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(bytes));
  zstream_.avail_in = length;
  do {
    zstream_.next_out = buffer_.data();
    zstream_.avail_out = kBufferSize;
    if (deflate(&zstream_, Z_NO_FLUSH) == Z_STREAM_ERROR) {
      endDeflater();
      throw NamedException(kdb4failure::kIOException, kdb4failure::kFailedToDeflate);
    }
    pass(kBufferSize - zstream_.avail_out);
  } while (zstream_.avail_out == 0 || zstream_.avail_in > 0);
  return length;
}

void GZipOutputStream::close() {
  if (closed_) return;
  closed_ = true;
  // A deflater ended by an earlier failure cannot be finished, so close throws; closed_ is already
  // set, so a later close returns quietly.
  if (!active_) throw NamedException(kdb4failure::kIOException, kdb4failure::kFailedToFlushStream);
  int result;
  do {
    zstream_.next_out = buffer_.data();
    zstream_.avail_out = kBufferSize;
    // Z_FINISH is repeated until Z_STREAM_END, draining pending output and the gzip trailer.
    result = deflate(&zstream_, Z_FINISH);
    if (result == Z_STREAM_ERROR) {
      endDeflater();
      throw NamedException(kdb4failure::kIOException, kdb4failure::kFailedToFlushStream);
    }
    pass(kBufferSize - zstream_.avail_out);
  } while (result != Z_STREAM_END);
  endDeflater();
  outputStream_->close();
}

}  // namespace corvane
