#include "core/KdbReaderFactory.h"

#include "core/InputDataSource.h"
#include "core/KdbFailures.h"
#include "core/Utils.h"
#include "core/kdb3/Kdb3Reader.h"
#include "core/kdb4/Kdb4Reader.h"

namespace corvane {

std::unique_ptr<KdbReader> KdbReaderFactory::newKdbReader(InputDataSource& source) {
  // A file shorter than 8 bytes yields partial values, which match nothing.
  uint8_t signature[8] = {};
  uint32_t got = source.readBytes(signature, sizeof signature);
  uint32_t sig1 = uint32_t{signature[0]} | uint32_t{signature[1]} << 8 | uint32_t{signature[2]} << 16 |
                  uint32_t{signature[3]} << 24;
  uint32_t sig2 = uint32_t{signature[4]} | uint32_t{signature[5]} << 8 | uint32_t{signature[6]} << 16 |
                  uint32_t{signature[7]} << 24;
  if (got == sizeof signature && sig1 == kSignature1) {
    if (sig2 == kSignature2Kdb3) return std::make_unique<Kdb3Reader>();
    if (sig2 == kSignature2Kdb4 || sig2 == kSignature2Kdb4Pre) return std::make_unique<Kdb4Reader>();
  }
  throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedVersion);
}

}  // namespace corvane
