/*
 * Hashes the stream key with SHA-512 and gives the 64-byte digest to the private constructor,
 * which takes the key and nonce from it; the last 20 bytes go unused.
 */
#include "core/kdb4/ChaCha20RandomStream.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace corvane {
namespace {

platform::SecretBytes sha512(std::span<const uint8_t> key) {
  platform::SecretBytes digest(64);
  unsigned int length = 0;
  if (EVP_Digest(key.data(), key.size(), digest.data(), &length, EVP_sha512(), nullptr) != 1) {
    throw std::runtime_error("SHA-512 failed");
  }
  return digest;
}

}  // namespace

ChaCha20RandomStream::ChaCha20RandomStream(std::span<const uint8_t> key)
    : ChaCha20RandomStream(sha512(key)) {}

}  // namespace corvane
