#include <openssl/crypto.h>
#include <sys/mman.h>

#include <cstring>

#include "platform/SecretAllocator.h"
#include "platform/SecretBytes.h"
#include "platform/SecretText.h"

namespace corvane::platform {

void wipeMemory(void* data, size_t length) noexcept {
  if (data != nullptr && length > 0) OPENSSL_cleanse(data, length);
}

void lockMemory(void* data, size_t length) noexcept {
  // Best effort: without enough RLIMIT_MEMLOCK the pages may be swapped, which
  // the README states plainly.
  if (data != nullptr && length > 0) (void)::mlock(data, length);
}

void unlockMemory(void* data, size_t length) noexcept {
  if (data != nullptr && length > 0) (void)::munlock(data, length);
}

bool SecretBytes::equals(std::span<const uint8_t> other) const {
  if (other.size() != size()) return false;
  return size() == 0 || CRYPTO_memcmp(data(), other.data(), size()) == 0;
}

bool SecretText::equals(std::string_view other) const {
  if (other.size() != size()) return false;
  return size() == 0 || CRYPTO_memcmp(chars_.data(), other.data(), size()) == 0;
}

void SecretText::popCharacter() {
  size_t length = size();
  if (length == 0) return;
  // Step back over UTF-8 continuation bytes to the start of the last character.
  size_t start = length - 1;
  while (start > 0 && (static_cast<unsigned char>(chars_[start]) & 0xC0) == 0x80) --start;
  wipeMemory(chars_.data() + start, length - start);
  chars_.resize(start);
  chars_.push_back('\0');
}

}  // namespace corvane::platform
