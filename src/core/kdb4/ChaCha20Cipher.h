#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <openssl/evp.h>

namespace corvane {

// The ChaCha20 stream cipher (RFC 7539: 256-bit key, 96-bit nonce, block
// counter from 0) over OpenSSL. apply() continues the key stream where the
// previous call stopped; encryption and decryption are the same operation.
class ChaCha20Cipher {
 public:
  static constexpr size_t kKeySize = 32;
  static constexpr size_t kNonceSize = 12;

  ChaCha20Cipher(const uint8_t* key32, const uint8_t* nonce12);
  ChaCha20Cipher(const ChaCha20Cipher&) = delete;
  ChaCha20Cipher& operator=(const ChaCha20Cipher&) = delete;

  // XORs the next `length` key-stream bytes into in, writing to out (which may be in).
  void apply(const uint8_t* in, uint8_t* out, size_t length);

 private:
  struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx_;
};

}  // namespace corvane
