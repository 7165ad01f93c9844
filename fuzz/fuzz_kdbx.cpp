// Whole KDBX files through format detection and the reader, with a fixed
// password. The seed corpus has files of one round; the load refuses files
// that ask for more than a few, so the time goes into the parsers rather
// than the key transform. KDBX 4 files may ask for no more than 1 MiB of
// Argon2 memory, for the same reason.
#include <cstdint>
#include <vector>

#include "ProcessKeys.h"
#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/stream/WrapperNSData.h"

namespace {
constexpr const char* kPassword = "builder";
constexpr uint64_t kMaxRounds = 64;
constexpr uint64_t kMaxKdfMemory = 1 << 20;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  drawProcessKeys();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::WrapperNSData source(std::vector<uint8_t>(data, data + size));
  try {
    auto reader = corvane::KdbReaderFactory::newKdbReader(source);
    corvane::LoadOptions options;
    options.maxTransformRounds = kMaxRounds;
    options.maxKdfMemoryBytes = kMaxKdfMemory;
    reader->load(source, corvane::platform::SecretText(kPassword), std::nullopt, options);
  } catch (const corvane::KdbFailure&) {
  }
  return 0;
}
