#pragma once

#include <compare>
#include <cstddef>

namespace corvane::platform {

// A row of a table: section number and row number within the section.
struct IndexPath {
  size_t section = 0;
  size_t row = 0;
  auto operator<=>(const IndexPath&) const = default;
};

}  // namespace corvane::platform
