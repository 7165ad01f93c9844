#pragma once

#include <cstdint>
#include <memory>

#include "core/KdbReader.h"

namespace corvane {

class InputDataSource;

// Chooses the reader of a file by its two 32-bit signatures.
class KdbReaderFactory {
 public:
  static constexpr uint32_t kSignature1 = 0x9AA2D903;
  static constexpr uint32_t kSignature2Kdb3 = 0xB54BFB65;
  static constexpr uint32_t kSignature2Kdb4 = 0xB54BFB67;
  static constexpr uint32_t kSignature2Kdb4Pre = 0xB54BFB66;

  // source at position 0; leaves it at byte 8. Raises "Unsupported"/"UnsupportedVersion"
  // for anything that is not a database this system reads.
  static std::unique_ptr<KdbReader> newKdbReader(InputDataSource& source);
};

}  // namespace corvane
