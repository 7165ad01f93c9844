#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/kdb4/Kdbx4Header.h"
#include "core/kdb4/Kdf.h"

namespace corvane {

// What a KDBX 4 file is saved with besides its content: the version, outer
// cipher, compression, key derivation with its parameters and the public
// custom data. A file is saved with the settings it was read with.
struct Kdbx4Settings {
  uint32_t version = Kdbx4Header::kVersion4;
  Kdbx4Header::Cipher cipher = Kdbx4Header::Cipher::Aes256;
  uint32_t compression = Kdbx4Header::kCompressionGzip;
  std::unique_ptr<Kdf> kdf;
  std::optional<std::vector<uint8_t>> publicCustomData;

  Kdbx4Settings() = default;
  Kdbx4Settings(Kdbx4Settings&&) = default;
  Kdbx4Settings& operator=(Kdbx4Settings&&) = default;
  Kdbx4Settings clone() const {
    Kdbx4Settings copy;
    copy.version = version;
    copy.cipher = cipher;
    copy.compression = compression;
    copy.kdf = kdf ? kdf->clone() : nullptr;
    copy.publicCustomData = publicCustomData;
    return copy;
  }
};

}  // namespace corvane
