#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::platform {

// Cryptographically strong random bytes (seeds, IVs, keys of saved files).
void randomBytes(uint8_t* out, size_t length);
std::vector<uint8_t> randomBytes(size_t length);

// A fresh random (version 4, RFC 4122 variant) UUID in its 16-byte form.
std::array<uint8_t, 16> randomUuid();

}  // namespace corvane::platform
