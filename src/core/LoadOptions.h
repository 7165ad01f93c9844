#pragma once

#include <cstdint>

namespace corvane {

// Limits a load applies before it spends time or memory on what a file asks
// for. A file beyond a limit fails with "Unsupported" before its key is derived.
struct LoadOptions {
  uint64_t maxTransformRounds = UINT64_MAX;   // fuzz targets and tests lower it
  uint64_t maxKdfMemoryBytes = 4ull << 30;    // KDBX 4 Argon2 limit, refused before allocating
};

}  // namespace corvane
