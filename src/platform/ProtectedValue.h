#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/SecretBytes.h"
#include "platform/SecretText.h"

namespace corvane::platform {

// A secret kept enciphered while it sits in memory: ChaCha20 under a key drawn
// once per process (held in locked, wiped storage) and a nonce of its own.
// A memory image of the process shows only the ciphertext; the plain value
// exists only in the SecretBytes / SecretText that reveal() hands out, for as
// long as the caller keeps it.
class ProtectedValue {
 public:
  ProtectedValue() = default;
  static ProtectedValue seal(std::span<const uint8_t> plain);
  static ProtectedValue seal(std::string_view plain) {
    return seal(std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()));
  }
  static ProtectedValue seal(const SecretText& plain) { return seal(plain.bytes()); }
  static ProtectedValue seal(const SecretBytes& plain) { return seal(plain.span()); }

  ProtectedValue(ProtectedValue&&) noexcept = default;
  ProtectedValue& operator=(ProtectedValue&&) noexcept = default;
  // Copies are cheap and safe (ciphertext only); they share nothing.
  ProtectedValue(const ProtectedValue& other);
  ProtectedValue& operator=(const ProtectedValue& other);

  SecretBytes reveal() const;
  SecretText revealText() const;
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Constant-time comparison of the plain values.
  bool equals(const ProtectedValue& other) const;

 private:
  void crypt(const uint8_t* in, uint8_t* out, size_t length) const;

  std::unique_ptr<uint8_t[]> cipher_;
  uint32_t size_ = 0;
  uint64_t nonce_ = 0;
};

}  // namespace corvane::platform
