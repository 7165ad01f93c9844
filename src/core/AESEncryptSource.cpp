/*
 * Streams plain text through an AES-CBC encryptor onto the end of a caller-owned buffer, hashing
 * the same plain text with SHA-256 on the way. setData must come before update. final must come
 * after the last update, because only final finishes the hash and writes the padded last block.
 */
#include "core/AESEncryptSource.h"

#include "core/KdbFailures.h"

namespace corvane {

AESEncryptSource::AESEncryptSource(const uint8_t* key, const uint8_t* iv)
    : cryptor_(platform::Cryptor::Operation::Encrypt, platform::Cryptor::Mode::CbcPkcs7, key, iv) {}

void AESEncryptSource::setData(std::vector<uint8_t>& data) {
  if (data_ == &data) return;
  data_ = &data;
  initDataLen_ = data.size();
}

void AESEncryptSource::append(const uint8_t* bytes, size_t length) {
  // Without an attached buffer, the cipher text is discarded.
  if (data_ != nullptr) data_->insert(data_->end(), bytes, bytes + length);
}

void AESEncryptSource::update(const void* bytes, uint32_t size) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  sha_.update(in, size);
  size_t written = 0;
  bool ok;
  // The scratch buffer holds 64 bytes, so a 20-byte field goes through it. A 1000-byte field gets
  // a 1032-byte heap buffer instead.
  if (cryptor_.outputLength(size, false) <= buffer_.size()) {
    // Small fields go through the scratch buffer without allocating.
    ok = cryptor_.update(in, size, buffer_.data(), written);
    if (ok) append(buffer_.data(), written);
  } else {
    std::vector<uint8_t> out(size_t{size} + 32);
    ok = cryptor_.update(in, size, out.data(), written);
    if (ok) append(out.data(), written);
  }
  if (!ok) throw KdbFailure(FailureCode::EncryptError, failure::kEncryptError);
  // Counted only after success, since a failure throws before this line.
  updatedBytes_ += size;
}

void AESEncryptSource::final() {
  hash_ = sha_.finish();
  size_t written = 0;
  if (!cryptor_.final(buffer_.data(), written)) throw KdbFailure(FailureCode::EncryptError, failure::kEncryptError);
  append(buffer_.data(), written);
}

}  // namespace corvane
