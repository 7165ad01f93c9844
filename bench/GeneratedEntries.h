#pragma once

#include "core/KdbTree.h"

namespace corvane::bench {

// Adds `entries` entries below the tree's root, in groups of 100 ("Group N"),
// each with a title, user name, password, URL and notes of realistic length.
void addGeneratedEntries(KdbTree& tree, int entries);

}  // namespace corvane::bench
