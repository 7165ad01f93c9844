/*
 * Declares an HMAC-SHA-256 holder that owns its OpenSSL MAC and context through deleters and
 * cannot be copied.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <openssl/evp.h>

namespace corvane {

// Incremental HMAC-SHA-256 over OpenSSL's EVP_MAC.
class HmacSha256 {
 public:
  using Tag = std::array<uint8_t, 32>;

  explicit HmacSha256(std::span<const uint8_t> key);
  HmacSha256(const HmacSha256&) = delete;
  HmacSha256& operator=(const HmacSha256&) = delete;

  void update(std::span<const uint8_t> data);
  Tag finish();

 private:
  struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
  };
  struct CtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
  };
  // Must stay declared before ctx_, because the constructor creates ctx_ from mac_ and members
  // initialise in declaration order.
  std::unique_ptr<EVP_MAC, MacFree> mac_;
  std::unique_ptr<EVP_MAC_CTX, CtxFree> ctx_;
};

}  // namespace corvane
