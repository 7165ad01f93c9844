// Whole KDBX files through format detection and the reader, with a fixed
// password. The transform rounds come from the file itself, uncapped in the
// reader; the seed corpus has files of one round, and inputs whose header asks
// for more than a few rounds are passed over here, so the time goes into the
// parsers rather than the key transform.
#include <cstdint>
#include <vector>

#include "core/KdbReaderFactory.h"
#include "core/WrapperNSData.h"
#include "platform/NamedException.h"

namespace {
constexpr const char* kPassword = "builder";
constexpr uint64_t kMaxRounds = 64;

// The largest round count any field 6 of the header asks for.
uint64_t headerRounds(const uint8_t* data, size_t size) {
  uint64_t rounds = 0;
  for (size_t at = 12; at + 3 <= size;) {
    uint8_t id = data[at];
    size_t length = data[at + 1] | size_t{data[at + 2]} << 8;
    at += 3;
    if (id == 6) {
      uint64_t value = 0;
      for (size_t i = 0; i < 8 && at + i < size; ++i) value |= uint64_t{data[at + i]} << (8 * i);
      rounds = value > rounds ? value : rounds;
      length = 8;
    } else if (id == 3 || id == 10) {
      length = 4;
    }
    if (id == 0) break;
    at += length;
  }
  return rounds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (headerRounds(data, size) > kMaxRounds) return 0;
  corvane::WrapperNSData source(std::vector<uint8_t>(data, data + size));
  try {
    auto reader = corvane::KdbReaderFactory::newKdbReader(source);
    reader->load(source, kPassword, std::nullopt);
  } catch (const corvane::NamedException&) {
  }
  return 0;
}
