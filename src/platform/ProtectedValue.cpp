/*
 * Seals bytes by XORing them with a ChaCha20 keystream under one random process key and a
 * per-value counter nonce, keeping only the ciphertext. reveal() runs the same crypt() again to
 * get the plain bytes back, because the stream cipher's encryption and decryption are the same
 * operation. Copies duplicate the ciphertext, size and nonce.
 */
#include "platform/ProtectedValue.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace corvane::platform {
namespace {

// The process key: drawn on first use, never written anywhere.
const SecretBytes& processKey() {
  static const SecretBytes key = [] {
    SecretBytes bytes(32);
    // If drawing the key fails, the first call that seals or reveals a value throws.
    if (RAND_bytes(bytes.data(), 32) != 1) throw std::runtime_error("no random bytes for the process key");
    return bytes;
  }();
  return key;
}

// Nonces only have to be unique under the one key: a counter guarantees that.
uint64_t nextNonce() {
  static std::atomic<uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

void ProtectedValue::crypt(const uint8_t* in, uint8_t* out, size_t length) const {
  // EVP's ChaCha20 IV: a 32-bit block counter, then a 96-bit nonce.
  uint8_t iv[16] = {};
  // The 8-byte nonce fills the first eight nonce bytes; the block counter and the last four bytes
  // stay zero.
  std::memcpy(iv + 4, &nonce_, sizeof nonce_);
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
  int written = 0;
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_chacha20(), nullptr, processKey().data(), iv) != 1 ||
      EVP_EncryptUpdate(context.get(), out, &written, in, static_cast<int>(length)) != 1) {
    throw std::runtime_error("ChaCha20 unavailable");
  }
}

ProtectedValue ProtectedValue::seal(std::span<const uint8_t> plain) {
  // The limit follows the int length that EVP_EncryptUpdate takes and keeps the size within the
  // 32-bit field.
  if (plain.size() > std::numeric_limits<int32_t>::max()) throw std::length_error("protected value too large");
  ProtectedValue value;
  value.size_ = static_cast<uint32_t>(plain.size());
  // An empty value keeps nonce 0 and no ciphertext; reveal() then returns empty bytes without
  // calling crypt().
  if (plain.empty()) return value;
  value.nonce_ = nextNonce();
  value.cipher_ = std::make_unique<uint8_t[]>(plain.size());
  value.crypt(plain.data(), value.cipher_.get(), plain.size());
  return value;
}

ProtectedValue::ProtectedValue(const ProtectedValue& other) : size_(other.size_), nonce_(other.nonce_) {
  if (other.cipher_) {
    cipher_ = std::make_unique<uint8_t[]>(size_);
    std::memcpy(cipher_.get(), other.cipher_.get(), size_);
  }
}

ProtectedValue& ProtectedValue::operator=(const ProtectedValue& other) {
  // Builds a copy, then move-assigns it.
  if (this != &other) *this = ProtectedValue(other);
  return *this;
}

SecretBytes ProtectedValue::reveal() const {
  SecretBytes plain(size_);
  if (size_ > 0) crypt(cipher_.get(), plain.data(), size_);
  return plain;
}

SecretText ProtectedValue::revealText() const {
  SecretBytes plain = reveal();
  return SecretText(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
}

bool ProtectedValue::equals(const ProtectedValue& other) const {
  if (size_ != other.size_) return false;
  // Values of equal size are both revealed, then compared with SecretBytes equality.
  return reveal() == other.reveal();
}

}  // namespace corvane::platform
