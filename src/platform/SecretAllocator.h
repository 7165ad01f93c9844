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

// Storage for secrets: from a heap of pages locked once (as far as
// RLIMIT_MEMLOCK allows), or from the ordinary heap when that is full;
// wiped before it is given back either way. Locking each allocation on its
// own would cost two system calls per secret and split the address space
// into a mapping per secret.
void* allocateSecret(size_t length);
void freeSecret(void* data, size_t length) noexcept;

// An allocator for secrets: storage from allocateSecret, wiped before it is
// returned, including the old storage a growing container leaves behind.
template <class T>
struct SecretAllocator {
  using value_type = T;
  SecretAllocator() noexcept = default;
  template <class U>
  SecretAllocator(const SecretAllocator<U>&) noexcept {}

  T* allocate(size_t count) { return static_cast<T*>(allocateSecret(count * sizeof(T))); }
  void deallocate(T* data, size_t count) noexcept { freeSecret(data, count * sizeof(T)); }
  template <class U>
  bool operator==(const SecretAllocator<U>&) const noexcept { return true; }
};

}  // namespace corvane::platform
