#include "core/KdbReaderFactory.h"

#include "core/KdbFailures.h"
#include "core/Utils.h"
#include "core/kdb3/Kdb3Reader.h"
#include "core/kdb4/Kdb4Reader.h"
#include "core/kdb4/Kdbx4Reader.h"
#include "core/stream/ByteOrder.h"
#include "core/stream/InputDataSource.h"

namespace corvane {
namespace {

// KDBX 3.x and 4.x share their signatures; the major version after them
// chooses the reader. The source is left where it was.
bool isKdbx4(InputDataSource& source) {
  uint8_t version[4] = {};
  uint32_t got = source.readBytes(version, sizeof version);
  source.moveReadOffset(-static_cast<int32_t>(got));
  return got == sizeof version && (uint32_t{version[2]} | uint32_t{version[3]} << 8) == 4;
}

}  // namespace

std::unique_ptr<KdbReader> KdbReaderFactory::newKdbReader(InputDataSource& source) {
  // A file shorter than 8 bytes yields partial values, which match nothing.
  uint8_t signature[8] = {};
  uint32_t got = source.readBytes(signature, sizeof signature);
  uint32_t sig1 = loadLE32(signature);
  uint32_t sig2 = loadLE32(signature + 4);
  if (got == sizeof signature && sig1 == kSignature1) {
    if (sig2 == kSignature2Kdb3) return std::make_unique<Kdb3Reader>();
    if (sig2 == kSignature2Kdb4 || sig2 == kSignature2Kdb4Pre) {
      if (isKdbx4(source)) return std::make_unique<Kdbx4Reader>(sig2);
      return std::make_unique<Kdb4Reader>();
    }
  }
  throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedVersion);
}

}  // namespace corvane
