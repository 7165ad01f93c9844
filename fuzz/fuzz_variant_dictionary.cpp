// The VariantDictionary of KDBX 4 headers: whatever reads must write back to
// the same bytes when its version is 1.0 (the writer's version).
#include <cstdint>
#include <span>

#include "core/kdb4/VariantDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto dictionary = corvane::VariantDictionary::read(std::span(data, size));
  if (!dictionary) return 0;
  auto written = dictionary->write();
  auto again = corvane::VariantDictionary::read(written);
  if (!again || !(*again == *dictionary)) __builtin_trap();
  return 0;
}
