/*
 * Drives an OpenSSL EVP cipher context for AES-256: the constructor fixes cipher, key, IV and
 * padding, update() streams input through EVP_CipherUpdate, and final() flushes or checks padding.
 * pending_ counts input EVP still holds; update() raises it, final() clears it, and outputLength()
 * adds it to size the next buffer.
 */
#include "platform/Cryptor.h"

#include <climits>
#include <stdexcept>

namespace corvane::platform {

Cryptor::Cryptor(Operation operation, Mode mode, const uint8_t* key, const uint8_t* iv)
    : ctx_(EVP_CIPHER_CTX_new()), operation_(operation), mode_(mode) {
  const EVP_CIPHER* cipher = mode == Mode::EcbNoPadding ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
  int enc = operation == Operation::Encrypt ? 1 : 0;
  if (!ctx_ || EVP_CipherInit_ex(ctx_.get(), cipher, nullptr, key, mode == Mode::CbcPkcs7 ? iv : nullptr, enc) != 1) {
    throw std::runtime_error("EVP_CipherInit failed");
  }
  EVP_CIPHER_CTX_set_padding(ctx_.get(), mode == Mode::CbcPkcs7 ? 1 : 0);
}

bool Cryptor::update(const uint8_t* in, size_t length, uint8_t* out, size_t& written) {
  written = 0;
  while (length > 0) {
    // EVP takes int lengths; feed very large inputs in slices.
    int slice = length > static_cast<size_t>(INT_MAX / 2) ? INT_MAX / 2 / 16 * 16 : static_cast<int>(length);
    int outl = 0;
    if (EVP_CipherUpdate(ctx_.get(), out + written, &outl, in, slice) != 1) return false;
    written += static_cast<size_t>(outl);
    in += slice;
    length -= static_cast<size_t>(slice);
    // Input minus output is what EVP buffered: pending 0, 20 bytes in and 16 out leaves 4.
    pending_ = pending_ + static_cast<size_t>(slice) - static_cast<size_t>(outl);
  }
  return true;
}

bool Cryptor::final(uint8_t* out, size_t& written) {
  int outl = 0;
  written = 0;
  if (EVP_CipherFinal_ex(ctx_.get(), out, &outl) != 1) return false;
  written = static_cast<size_t>(outl);
  pending_ = 0;
  return true;
}

size_t Cryptor::outputLength(size_t length, bool final) const {
  size_t total = pending_ + length;
  if (mode_ == Mode::EcbNoPadding) return total / kBlockSize * kBlockSize;
  if (operation_ == Operation::Encrypt) {
    // PKCS#7 always pads: pending 4 plus 12 more is 16 bytes, which needs 32 bytes of room with
    // final().
    return final ? (total / kBlockSize + 1) * kBlockSize : total / kBlockSize * kBlockSize;
  }
  // A padded decryptor never produces more than it was given.
  return total / kBlockSize * kBlockSize;
}

}  // namespace corvane::platform
