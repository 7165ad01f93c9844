/*
 * Decrypts an AES-CBC stream pulled from another source. decrypt() reads up to kChunkSize cipher
 * bytes into inputBuffer_ and runs them through the cryptor into outputBuffer_. readBytes() copies
 * plain text out of that buffer and calls decrypt() again whenever it is used up. A chunk shorter
 * than kChunkSize is taken as the end of the cipher text, so the cryptor is finalized at that
 * point and eof_ stops any further refills.
 */
#include "core/stream/AESDecryptSource.h"

#include <algorithm>
#include <cstring>

#include "core/KdbFailures.h"

namespace corvane {

AESDecryptSource::AESDecryptSource(InputDataSource& source, const uint8_t* key, const uint8_t* iv)
    : source_(source),
      cryptor_(platform::Cryptor::Operation::Decrypt, platform::Cryptor::Mode::CbcPkcs7, key, iv),
      inputBuffer_(kChunkSize),
      // Room for a chunk, the block the decryptor held back, and the final block.
      outputBuffer_(kChunkSize + 2 * platform::Cryptor::kBlockSize) {}

// Skips forward by decrypting into a 4096-byte scratch buffer and discarding it. For example, a
// delta of 10000 reads 4096, 4096 and then 1808 bytes. It stops early if the plain text ends.
uint32_t AESDecryptSource::moveReadOffset(int32_t delta) {
  if (delta < 0) throw KdbFailure(FailureCode::UnsupportedMethod, "moveReadOffset");
  uint8_t scratch[4096];
  uint32_t left = static_cast<uint32_t>(delta);
  while (left > 0) {
    uint32_t slice = std::min<uint32_t>(left, sizeof scratch);
    uint32_t got = readBytes(scratch, slice);
    left -= got;
    if (got < slice) break;
  }
  return 0;
}

uint32_t AESDecryptSource::readBytes(void* destination, uint32_t length) {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t delivered = 0;
  while (delivered < length) {
    // When the buffer is drained it is refilled. A refill may yield zero bytes, because the
    // decryptor holds back the last block; the loop then copies nothing and tries again. Once eof_
    // is set, decrypt() returns false and the partial count is returned.
    if (bufferOffset_ >= bufferSize_ && !decrypt()) return delivered;
    uint32_t n = std::min(length - delivered, bufferSize_ - bufferOffset_);
    std::memcpy(out + delivered, outputBuffer_.data() + bufferOffset_, n);
    bufferOffset_ += n;
    delivered += n;
  }
  return delivered;
}

bool AESDecryptSource::decrypt() {
  if (eof_) return false;
  // The buffer is emptied before reading, so an exception below leaves no stale plain text to be
  // handed out again.
  bufferOffset_ = 0;
  bufferSize_ = 0;
  uint32_t got = source_.readBytes(inputBuffer_.data(), kChunkSize);
  if (got > 0) {
    size_t written = 0;
    if (!cryptor_.update(inputBuffer_.data(), got, outputBuffer_.data(), written)) {
      throw KdbFailure(FailureCode::DecryptError, failure::kDecryptError);
    }
    bufferSize_ += static_cast<uint32_t>(written);
  }
  // A short chunk means the source is exhausted. final() checks and strips the padding and appends
  // the held-back block after update's output. A wrong key or damaged padding makes it fail and
  // raises DecryptError.
  if (got < kChunkSize) {
    size_t written = 0;
    if (!cryptor_.final(outputBuffer_.data() + bufferSize_, written)) {
      throw KdbFailure(FailureCode::DecryptError, failure::kDecryptError);
    }
    bufferSize_ += static_cast<uint32_t>(written);
    eof_ = true;
  }
  return true;
}

}  // namespace corvane
