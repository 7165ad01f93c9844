#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/CompositeKey.h"
#include "core/kdb4/Kdb4Tree.h"

namespace corvane::bench {

inline constexpr const char* kPassword = "bench";

// The composite key of kPassword.
CompositeKey benchKey();
// A KDBX tree of `entries` entries in groups of 100 below the root, with
// title, user name, password (protected), URL and notes each.
std::unique_ptr<Kdb4Tree> generate(int entries);
// The whole file with one transform round, built from the writer's own layers.
std::vector<uint8_t> fileWithOneRound(Kdb4Tree& tree);

}  // namespace corvane::bench
