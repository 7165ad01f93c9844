#pragma once

#include <string_view>

namespace corvane::platform {

// Whether the two texts are equal, taking the same time whichever byte
// differs (CRYPTO_memcmp): for comparing secrets and values derived from
// them. Only the lengths may be told apart by timing.
bool equalInConstantTime(std::string_view a, std::string_view b);

}  // namespace corvane::platform
