#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/SecretAllocator.h"

namespace corvane::platform {

// Bytes of key material or decrypted data: heap storage that is locked where
// allowed and wiped before it is freed. Copies are explicit (clone()), so a
// secret is not duplicated by accident.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t size) : bytes_(size, 0) {}
  explicit SecretBytes(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  SecretBytes(SecretBytes&&) noexcept = default;
  SecretBytes& operator=(SecretBytes&&) noexcept = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() = default;  // the allocator wipes

  SecretBytes clone() const { return SecretBytes(span()); }

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::span<const uint8_t> span() const { return {bytes_.data(), bytes_.size()}; }
  std::span<uint8_t> mutableSpan() { return {bytes_.data(), bytes_.size()}; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }

  // Growing reallocates through the wiping allocator: nothing is left behind.
  void resize(size_t size) { bytes_.resize(size, 0); }
  void reserve(size_t size) { bytes_.reserve(size); }
  void append(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void clear() { SecretBytes().swap(*this); }
  void swap(SecretBytes& other) noexcept { bytes_.swap(other.bytes_); }

  // Constant-time comparison (CRYPTO_memcmp); sizes are not secret.
  bool equals(std::span<const uint8_t> other) const;
  bool operator==(const SecretBytes& other) const { return equals(other.span()); }

 private:
  std::vector<uint8_t, SecretAllocator<uint8_t>> bytes_;
};

}  // namespace corvane::platform
