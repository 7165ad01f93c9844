/*
 * Enciphers each write with ChaCha20 into a reusable buffer and passes the result to the owned
 * stream. close() closes the stream below once.
 */
#pragma once

#include <memory>
#include <vector>

#include "core/kdb4/ChaCha20Cipher.h"
#include "core/stream/OutputStream.h"

namespace corvane {

// The ChaCha20 outer cipher of KDBX 4 files on the writing side.
class ChaCha20OutputStream : public OutputStream {
 public:
  // key: 32 bytes; nonce: 12 bytes.
  ChaCha20OutputStream(std::unique_ptr<OutputStream> outputStream, const uint8_t* key, const uint8_t* nonce)
      : outputStream_(std::move(outputStream)), cipher_(key, nonce) {}
  using OutputStream::write;
  uint32_t write(const void* bytes, uint32_t length) override {
    // The buffer only grows, to the largest write seen so far, so later smaller writes allocate
    // nothing.
    if (buffer_.size() < length) buffer_.resize(length);
    cipher_.apply(static_cast<const uint8_t*>(bytes), buffer_.data(), length);
    outputStream_->write(buffer_.data(), length);
    return length;
  }
  void close() override {
    if (closed_) return;
    // Marked closed before the stream below is closed, so a second close() returns at once.
    closed_ = true;
    outputStream_->close();
  }

 private:
  std::unique_ptr<OutputStream> outputStream_;
  ChaCha20Cipher cipher_;
  std::vector<uint8_t> buffer_;
  bool closed_ = false;
};

}  // namespace corvane
