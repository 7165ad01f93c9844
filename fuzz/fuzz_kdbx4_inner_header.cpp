// The inner header of KDBX 4 payloads (stream id and key, binaries), and the
// inner random stream it names.
#include <cstdint>
#include <vector>

#include "ProcessKeys.h"
#include "core/kdb4/Kdbx4InnerHeader.h"
#include "core/stream/WrapperNSData.h"
#include "platform/NamedException.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  drawProcessKeys();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::WrapperNSData source(std::vector<uint8_t>(data, data + size));
  try {
    auto header = corvane::Kdbx4InnerHeader::read(source);
    auto stream = header.createRandomStream();
    uint8_t scratch[70] = {};
    stream->xor_(scratch);
  } catch (const corvane::NamedException&) {
  }
  return 0;
}
