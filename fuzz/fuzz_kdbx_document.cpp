// The plain KDBX document stream: the XML parser, protected-value
// deciphering and tree building, optionally behind the gzip layer (first
// byte odd). The encrypted and hashed layers above it cannot be passed by
// mutation, so they are left out here.
#include <cstdint>
#include <vector>

#include "ProcessKeys.h"
#include "core/KdbFailures.h"
#include "core/kdb4/Kdb4Parser.h"
#include "core/kdb4/Salsa20RandomStream.h"
#include "core/stream/GZipInputData.h"
#include "core/stream/WrapperNSData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  drawProcessKeys();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool gzip = data[0] & 1;
  corvane::WrapperNSData source(std::vector<uint8_t>(data + 1, data + size));
  std::vector<uint8_t> key(32, 4);
  corvane::Salsa20RandomStream stream(key);
  corvane::Kdb4Parser parser(stream);
  try {
    if (gzip) {
      corvane::GZipInputData unzipped(source);
      parser.parse(unzipped);
    } else {
      parser.parse(source);
    }
  } catch (const corvane::KdbFailure&) {
  }
  return 0;
}
