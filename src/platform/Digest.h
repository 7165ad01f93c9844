#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <openssl/evp.h>

namespace corvane::platform {

using Sha256Digest = std::array<uint8_t, 32>;
using Sha1Digest = std::array<uint8_t, 20>;
using Md5Digest = std::array<uint8_t, 16>;

// An incremental message digest (SHA-256, SHA-1 or MD5) over OpenSSL's EVP.
class Digest {
 public:
  enum class Algorithm { Sha256, Sha1, Md5 };

  explicit Digest(Algorithm algorithm);
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  Digest(Digest&&) noexcept = default;
  Digest& operator=(Digest&&) noexcept = default;

  void update(const void* data, size_t length);
  void update(std::span<const uint8_t> data) { update(data.data(), data.size()); }
  // Writes the digest (size() bytes) and leaves the object ready for a new message.
  void final(uint8_t* out);
  std::vector<uint8_t> final();
  size_t size() const;

  static Sha256Digest sha256(std::span<const uint8_t> data);
  static Sha256Digest sha256(const void* data, size_t length);
  static Sha1Digest sha1(std::span<const uint8_t> data);
  static Md5Digest md5(std::span<const uint8_t> data);

 private:
  struct CtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  const EVP_MD* md_;
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx_;
};

// Incremental SHA-256, the form the key derivation and the writers use.
class Sha256 : public Digest {
 public:
  Sha256() : Digest(Algorithm::Sha256) {}
  Sha256Digest finish() {
    Sha256Digest d;
    final(d.data());
    return d;
  }
};

// HMAC-SHA1 of data under key.
Sha1Digest hmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data);

}  // namespace corvane::platform
