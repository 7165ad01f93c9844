/*
 * Computes the KDBX 4 keys with OpenSSL one-shot digests: the seed and transformed key are hashed
 * once in the constructor, and each block key is a fresh SHA-512 on request.
 */
#include "core/kdb4/Kdbx4Keys.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace corvane {
namespace {

platform::SecretBytes digest(const EVP_MD* md, const platform::SecretBytes& input) {
  platform::SecretBytes out(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned int length = 0;
  // A digest failure throws rather than returning an unfilled key.
  if (EVP_Digest(input.data(), input.size(), out.data(), &length, md, nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  return out;
}

}  // namespace

Kdbx4Keys::Kdbx4Keys(std::span<const uint8_t> masterSeed, const platform::SecretBytes& transformedKey) {
  platform::SecretBytes input(masterSeed);
  input.append(transformedKey.span());
  cipherKey_ = digest(EVP_sha256(), input);
  const uint8_t one = 0x01;
  input.append(std::span<const uint8_t>(&one, 1));
  hmacKey_ = digest(EVP_sha512(), input);
}

platform::SecretBytes Kdbx4Keys::blockKey(uint64_t index) const {
  platform::SecretBytes input(8);
  // Index 1 becomes 01 00 00 00 00 00 00 00 before the HMAC base key.
  for (size_t i = 0; i < 8; ++i) input[i] = static_cast<uint8_t>(index >> (8 * i));
  input.append(hmacKey_.span());
  return digest(EVP_sha512(), input);
}

}  // namespace corvane
