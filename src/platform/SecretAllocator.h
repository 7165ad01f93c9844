#pragma once

#include <cstddef>
#include <new>

namespace corvane::platform {

// Wipes `length` bytes so the compiler cannot drop the stores (OPENSSL_cleanse).
void wipeMemory(void* data, size_t length) noexcept;

// Locks pages in memory so they are not written to swap; silently does nothing
// where RLIMIT_MEMLOCK does not allow it. unlockMemory undoes a lock.
void lockMemory(void* data, size_t length) noexcept;
void unlockMemory(void* data, size_t length) noexcept;

// An allocator for secrets: storage is locked where the limit allows and
// wiped before it is returned to the heap, including the old storage a
// growing container leaves behind.
template <class T>
struct SecretAllocator {
  using value_type = T;
  SecretAllocator() noexcept = default;
  template <class U>
  SecretAllocator(const SecretAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    auto* data = static_cast<T*>(::operator new(count * sizeof(T)));
    lockMemory(data, count * sizeof(T));
    return data;
  }
  void deallocate(T* data, size_t count) noexcept {
    wipeMemory(data, count * sizeof(T));
    unlockMemory(data, count * sizeof(T));
    ::operator delete(data);
  }
  template <class U>
  bool operator==(const SecretAllocator<U>&) const noexcept { return true; }
};

}  // namespace corvane::platform
