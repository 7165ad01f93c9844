// Feeds arbitrary bytes to the property-list reader; its named failure is the
// only acceptable outcome besides a value, and a value must write back out.
#include <cstddef>
#include <cstdint>

#include "platform/NamedException.h"
#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto value = corvane::platform::PropertyList::parse({data, size});
    corvane::platform::PropertyList::serialize(value);
  } catch (const corvane::NamedException&) {
  }
  return 0;
}
