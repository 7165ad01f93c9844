// Whole KDBX files through format detection and the reader, with a fixed
// password. The transform rounds come from the file itself; the seed corpus
// uses files of one round so the time goes into the parsers.
#include <cstdint>
#include <vector>

#include "core/KdbReaderFactory.h"
#include "core/WrapperNSData.h"
#include "platform/NamedException.h"

namespace {
constexpr const char* kPassword = "builder";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::WrapperNSData source(std::vector<uint8_t>(data, data + size));
  try {
    auto reader = corvane::KdbReaderFactory::newKdbReader(source);
    reader->load(source, kPassword, std::nullopt);
  } catch (const corvane::NamedException&) {
  }
  return 0;
}
