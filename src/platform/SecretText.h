#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/SecretAllocator.h"

namespace corvane::platform {

// UTF-8 text that is a secret (a master password, a revealed entry password).
// Unlike std::string it has no small-string buffer inside the object, so every
// byte lives in wiped heap storage. Kept NUL-terminated for c_str().
class SecretText {
 public:
  SecretText() { chars_.push_back('\0'); }
  explicit SecretText(std::string_view text) {
    chars_.reserve(text.size() + 1);
    chars_.assign(text.begin(), text.end());
    chars_.push_back('\0');
  }
  SecretText(SecretText&& other) noexcept : chars_(std::move(other.chars_)) { other.chars_.assign(1, '\0'); }
  SecretText& operator=(SecretText&& other) noexcept {
    chars_.swap(other.chars_);
    other.chars_.assign(1, '\0');
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() = default;  // the allocator wipes

  SecretText clone() const { return SecretText(view()); }

  std::string_view view() const { return {chars_.data(), size()}; }
  const char* c_str() const { return chars_.data(); }
  size_t size() const { return chars_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::span<const uint8_t> bytes() const { return {reinterpret_cast<const uint8_t*>(chars_.data()), size()}; }

  void append(std::string_view text) {
    chars_.pop_back();
    chars_.insert(chars_.end(), text.begin(), text.end());
    chars_.push_back('\0');
  }
  void push_back(char c) { chars_.back() = c; chars_.push_back('\0'); }
  // Removes the last UTF-8 character (a backspace while typing).
  void popCharacter();
  void clear() { SecretText().swap(*this); }
  void swap(SecretText& other) noexcept { chars_.swap(other.chars_); }

  // Constant-time comparison of the bytes (CRYPTO_memcmp); lengths are not secret.
  bool equals(std::string_view other) const;
  bool operator==(const SecretText& other) const { return equals(other.view()); }

 private:
  std::vector<char, SecretAllocator<char>> chars_;
};

}  // namespace corvane::platform
