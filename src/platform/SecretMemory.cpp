#include <openssl/crypto.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/SecretAllocator.h"
#include "platform/SecretBytes.h"
#include "platform/SecretText.h"

namespace corvane::platform {
namespace {

// mlock is not counted: one munlock unlocks a page whatever else was locked
// on it. Small secrets share heap pages, so freeing one must not unlock the
// page another still lives on. The table counts the live secrets per page and
// unlocks a page only when its last secret goes.
class PageLocks {
 public:
  void lock(void* data, size_t length) {
    auto [first, last] = pages(data, length);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      uintptr_t page = first;
      try {
        for (; page <= last; page += pageSize_) ++counts_[page];
      } catch (...) {
        // Out of memory: take back the counts already made, lock nothing.
        for (uintptr_t done = first; done < page; done += pageSize_) release(done);
        throw;
      }
    }
    // Every lock is tried again: a page whose first lock failed (limit reached
    // at the time) gets another chance with each secret placed on it.
    (void)::mlock(reinterpret_cast<void*>(first), last - first + pageSize_);
  }

  void unlock(void* data, size_t length) {
    auto [first, last] = pages(data, length);
    std::lock_guard<std::mutex> guard(mutex_);
    uintptr_t runStart = 0;
    size_t runLength = 0;
    for (uintptr_t page = first; page <= last; page += pageSize_) {
      if (release(page)) {
        if (runLength == 0) runStart = page;
        runLength += pageSize_;
        continue;
      }
      if (runLength > 0) (void)::munlock(reinterpret_cast<void*>(runStart), runLength);
      runLength = 0;
    }
    if (runLength > 0) (void)::munlock(reinterpret_cast<void*>(runStart), runLength);
  }

 private:
  // Drops one secret's count on a page; true when that was the last one.
  bool release(uintptr_t page) {
    auto found = counts_.find(page);
    if (found == counts_.end()) return false;  // never counted: not ours to unlock
    if (--found->second > 0) return false;
    counts_.erase(found);
    return true;
  }

  std::pair<uintptr_t, uintptr_t> pages(void* data, size_t length) const {
    auto begin = reinterpret_cast<uintptr_t>(data);
    return {begin & ~(pageSize_ - 1), (begin + length - 1) & ~(pageSize_ - 1)};
  }

  const uintptr_t pageSize_ = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  std::mutex mutex_;
  std::unordered_map<uintptr_t, uint32_t> counts_;
};

// Secrets held in static objects are freed after ordinary statics are
// destroyed, so the table is never destroyed.
PageLocks& pageLocks() {
  alignas(PageLocks) static unsigned char storage[sizeof(PageLocks)];
  static PageLocks* locks = new (storage) PageLocks();
  return *locks;
}

}  // namespace

void wipeMemory(void* data, size_t length) noexcept {
  if (data != nullptr && length > 0) OPENSSL_cleanse(data, length);
}

void lockMemory(void* data, size_t length) noexcept {
  // Best effort: without enough RLIMIT_MEMLOCK the pages may be swapped, which
  // the README states plainly.
  if (data == nullptr || length == 0) return;
  try {
    pageLocks().lock(data, length);
  } catch (...) {
    // No memory for the page table: the secret stays usable, merely unlocked.
  }
}

void unlockMemory(void* data, size_t length) noexcept {
  if (data == nullptr || length == 0) return;
  try {
    pageLocks().unlock(data, length);
  } catch (...) {
    // std::mutex cannot fail here in practice; a page left locked is harmless.
  }
}

namespace {

// The locked heap: as large as the lock limit allows, at most 4 MiB (a power
// of two, as OpenSSL's secure heap wants), set up on first use.
bool secureHeapReady() {
  static const bool ready = [] {
    if (CRYPTO_secure_malloc_initialized()) return true;
    rlimit limit{};
    size_t size = 4u << 20;
    if (::getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      while (size > 65536 && size > limit.rlim_cur / 2) size /= 2;
    }
    return CRYPTO_secure_malloc_init(size, 32) != 0;
  }();
  return ready;
}

}  // namespace

void* allocateSecret(size_t length) {
  if (length == 0) length = 1;
  if (secureHeapReady()) {
    if (void* data = CRYPTO_secure_malloc(length, nullptr, 0)) return data;
  }
  // Larger than what is left of the locked heap: locked on its own pages.
  void* data = ::operator new(length);
  lockMemory(data, length);
  return data;
}

void freeSecret(void* data, size_t length) noexcept {
  if (data == nullptr) return;
  if (CRYPTO_secure_allocated(data)) {
    CRYPTO_secure_clear_free(data, length, nullptr, 0);
    return;
  }
  wipeMemory(data, length);
  unlockMemory(data, length);
  ::operator delete(data);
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
