/*
 * Computes SHA-256, SHA-1 and MD5 digests and HMAC-SHA1 through OpenSSL's EVP interface. A Digest
 * binds one algorithm to one EVP context when it is constructed and takes bytes through update()
 * in any number of calls. final() writes the result and then re-initialises the context, so the
 * same object can go on to hash a next message. The static helpers and hmacSha1 hash a whole
 * buffer in one call and return fixed-size arrays. Every OpenSSL failure becomes a
 * std::runtime_error.
 */
#include "platform/Digest.h"

#include <openssl/hmac.h>

#include <stdexcept>

namespace corvane::platform {
namespace {

const EVP_MD* mdFor(Digest::Algorithm algorithm) {
  switch (algorithm) {
    case Digest::Algorithm::Sha256: return EVP_sha256();
    case Digest::Algorithm::Sha1: return EVP_sha1();
    case Digest::Algorithm::Md5: return EVP_md5();
  }
  // Reached only for a value outside the three enumerators, which then falls back to SHA-256.
  return EVP_sha256();
}

template <size_t N>
std::array<uint8_t, N> oneShot(Digest::Algorithm algorithm, const void* data, size_t length) {
  std::array<uint8_t, N> out{};
  unsigned int written = 0;
  // Checking written against N guarantees the returned array is completely filled, e.g. 32 bytes
  // for SHA-256.
  if (EVP_Digest(data, length, out.data(), &written, mdFor(algorithm), nullptr) != 1 || written != N) {
    throw std::runtime_error("EVP_Digest failed");
  }
  return out;
}

}  // namespace

Digest::Digest(Algorithm algorithm) : md_(mdFor(algorithm)), ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), md_, nullptr) != 1) throw std::runtime_error("EVP_DigestInit failed");
}

void Digest::update(const void* data, size_t length) {
  // A zero-length update is skipped without calling OpenSSL.
  if (length == 0) return;
  if (EVP_DigestUpdate(ctx_.get(), data, length) != 1) throw std::runtime_error("EVP_DigestUpdate failed");
}

void Digest::final(uint8_t* out) {
  unsigned int written = 0;
  if (EVP_DigestFinal_ex(ctx_.get(), out, &written) != 1) throw std::runtime_error("EVP_DigestFinal failed");
  // Re-initialising right after finishing is what leaves the object ready for a new message.
  if (EVP_DigestInit_ex(ctx_.get(), md_, nullptr) != 1) throw std::runtime_error("EVP_DigestInit failed");
}

std::vector<uint8_t> Digest::final() {
  std::vector<uint8_t> out(size());
  final(out.data());
  return out;
}

size_t Digest::size() const { return static_cast<size_t>(EVP_MD_get_size(md_)); }

Sha256Digest Digest::sha256(std::span<const uint8_t> data) { return sha256(data.data(), data.size()); }
Sha256Digest Digest::sha256(const void* data, size_t length) { return oneShot<32>(Algorithm::Sha256, data, length); }
Sha1Digest Digest::sha1(std::span<const uint8_t> data) { return oneShot<20>(Algorithm::Sha1, data.data(), data.size()); }
Md5Digest Digest::md5(std::span<const uint8_t> data) { return oneShot<16>(Algorithm::Md5, data.data(), data.size()); }

Sha1Digest hmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  Sha1Digest out{};
  unsigned int written = 0;
  static const uint8_t kEmpty = 0;
  // Empty spans pass a pointer to kEmpty with length zero instead of their own data pointer.
  if (!HMAC(EVP_sha1(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()),
            data.empty() ? &kEmpty : data.data(), data.size(), out.data(), &written) ||
      written != out.size()) {
    throw std::runtime_error("HMAC failed");
  }
  return out;
}

}  // namespace corvane::platform
