/*
 * Encrypts every write with AES-CBC and passes the cipher text to the owned stream. close() emits
 * the padded final block, then closes the stream below, once.
 */
#include "core/stream/AesOutputStream.h"

#include "core/KdbFailures.h"

namespace corvane {

AesOutputStream::AesOutputStream(std::unique_ptr<OutputStream> outputStream, const uint8_t* key, const uint8_t* iv)
    : outputStream_(std::move(outputStream)),
      cryptor_(platform::Cryptor::Operation::Encrypt, platform::Cryptor::Mode::CbcPkcs7, key, iv),
      buffer_(1024) {}

uint32_t AesOutputStream::write(const void* bytes, uint32_t length) {
  // The buffer grows to what the cryptor says update can emit for this input, so update never
  // overruns it. It starts at 1024 bytes, which is also where final writes.
  size_t needed = cryptor_.outputLength(length, false);
  if (needed > buffer_.size()) buffer_.resize(needed);
  size_t written = 0;
  if (!cryptor_.update(static_cast<const uint8_t*>(bytes), length, buffer_.data(), written)) {
    throw KdbFailure(FailureCode::EncryptError, failure::kFailedToEncrypt);
  }
  // update emits nothing while the buffered input is still short of a full block, and then nothing
  // is passed on.
  if (written > 0) outputStream_->write(buffer_.data(), static_cast<uint32_t>(written));
  return length;
}

void AesOutputStream::close() {
  if (closed_) return;
  // Marked closed before final runs, so a second close() does nothing even if the first one threw.
  closed_ = true;
  size_t written = 0;
  if (!cryptor_.final(buffer_.data(), written)) throw KdbFailure(FailureCode::EncryptError, failure::kFailedToEncrypt);
  if (written > 0) outputStream_->write(buffer_.data(), static_cast<uint32_t>(written));
  outputStream_->close();
}

}  // namespace corvane
