#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <openssl/evp.h>

namespace corvane::platform {

// An AES-256 cryptor in ECB (no padding) or CBC (PKCS#7 padding) mode, fed in
// pieces like the phone's cryptor: update() hands out what is ready (a
// decryptor with padding holds back its last block), final() flushes or
// checks the padding. Failures are reported as false; callers turn them into
// their own named failures.
class Cryptor {
 public:
  enum class Operation { Encrypt, Decrypt };
  enum class Mode { EcbNoPadding, CbcPkcs7 };
  static constexpr size_t kBlockSize = 16;
  static constexpr size_t kKeySize = 32;

  // key: 32 bytes; iv: 16 bytes for CBC, ignored (may be null) for ECB.
  Cryptor(Operation operation, Mode mode, const uint8_t* key, const uint8_t* iv);
  Cryptor(const Cryptor&) = delete;
  Cryptor& operator=(const Cryptor&) = delete;

  // Writes at most outputLength(length, false) bytes to out; sets written.
  bool update(const uint8_t* in, size_t length, uint8_t* out, size_t& written);
  // Writes at most kBlockSize bytes to out; sets written.
  bool final(uint8_t* out, size_t& written);
  // Room needed for the output of `length` more input bytes, with final() when `final` is set.
  size_t outputLength(size_t length, bool final) const;

  // ECB without padding: encrypts (or decrypts) whole blocks in place. The hot
  // path of the key transform; `length` must be a multiple of 16.
  bool processInPlace(uint8_t* data, size_t length) {
    int outl = 0;
    int n = static_cast<int>(length);
    return (operation_ == Operation::Encrypt ? EVP_EncryptUpdate(ctx_.get(), data, &outl, data, n)
                                             : EVP_DecryptUpdate(ctx_.get(), data, &outl, data, n)) == 1;
  }

 private:
  struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx_;
  Operation operation_;
  Mode mode_;
  size_t pending_ = 0;  // input bytes not yet turned into output (less than a block, or the held block)
};

}  // namespace corvane::platform
