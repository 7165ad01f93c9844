/*
 * Wraps an OpenSSL ChaCha20 context that the constructor sets up once with a zero block counter.
 * apply keeps using the same context, so successive calls continue one key stream.
 */
#include "core/kdb4/ChaCha20Cipher.h"

#include <climits>
#include <cstring>
#include <stdexcept>

namespace corvane {

ChaCha20Cipher::ChaCha20Cipher(const uint8_t* key32, const uint8_t* nonce12) : ctx_(EVP_CIPHER_CTX_new()) {
  // OpenSSL's 16-byte IV is the 32-bit block counter (little-endian) followed by the nonce.
  uint8_t iv[16] = {};
  std::memcpy(iv + 4, nonce12, kNonceSize);
  if (!ctx_ || EVP_EncryptInit_ex(ctx_.get(), EVP_chacha20(), nullptr, key32, iv) != 1) {
    throw std::runtime_error("ChaCha20 unavailable");
  }
}

void ChaCha20Cipher::apply(const uint8_t* in, uint8_t* out, size_t length) {
  while (length > 0) {
    // EVP_EncryptUpdate takes an int length, so large inputs go in pieces of at most INT_MAX / 2
    // bytes.
    int piece = static_cast<int>(std::min<size_t>(length, INT_MAX / 2));
    int written = 0;
    if (EVP_EncryptUpdate(ctx_.get(), out, &written, in, piece) != 1 || written != piece) {
      throw std::runtime_error("ChaCha20 failed");
    }
    in += piece;
    out += piece;
    length -= static_cast<size_t>(piece);
  }
}

}  // namespace corvane
