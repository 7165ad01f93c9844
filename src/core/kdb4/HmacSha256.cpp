/*
 * The constructor fetches OpenSSL's HMAC, creates a context for it and sets the key with SHA256 as
 * the digest. update feeds data and finish writes the 32-byte tag; any OpenSSL failure throws.
 */
#include "core/kdb4/HmacSha256.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include <stdexcept>

namespace corvane {

HmacSha256::HmacSha256(std::span<const uint8_t> key)
    : mac_(EVP_MAC_fetch(nullptr, "HMAC", nullptr)), ctx_(mac_ ? EVP_MAC_CTX_new(mac_.get()) : nullptr) {
  if (!ctx_) throw std::runtime_error("HMAC unavailable");
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(ctx_.get(), key.data(), key.size(), params) != 1) throw std::runtime_error("HMAC init failed");
}

void HmacSha256::update(std::span<const uint8_t> data) {
  if (EVP_MAC_update(ctx_.get(), data.data(), data.size()) != 1) throw std::runtime_error("HMAC update failed");
}

HmacSha256::Tag HmacSha256::finish() {
  Tag tag{};
  size_t length = 0;
  // Any tag length other than 32 counts as a failure, so a returned Tag is always fully written.
  if (EVP_MAC_final(ctx_.get(), tag.data(), &length, tag.size()) != 1 || length != tag.size()) {
    throw std::runtime_error("HMAC final failed");
  }
  return tag;
}

}  // namespace corvane
