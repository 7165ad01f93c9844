// The KDBX 4 outer header from the version on (the bytes after the
// signatures), then its KDF parameters and public custom data as the reader
// checks them. No key is derived.
#include <cstdint>
#include <vector>

#include "core/kdb4/Kdbx4Header.h"
#include "core/kdb4/Kdf.h"
#include "core/stream/WrapperNSData.h"
#include "platform/NamedException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::WrapperNSData source(std::vector<uint8_t>(data, data + size));
  try {
    auto header = corvane::Kdbx4Header::read(source, 0xB54BFB67);
    if (auto parameters = corvane::VariantDictionary::read(header.kdfParameters)) {
      corvane::Kdf::fromParameters(*parameters, {});
    }
    if (header.publicCustomData) corvane::VariantDictionary::read(*header.publicCustomData);
  } catch (const corvane::NamedException&) {
  }
  return 0;
}
