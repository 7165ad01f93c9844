#pragma once

#include <array>
#include <string>

#include "core/ByteBuffer.h"

namespace corvane {

// A 16-byte identifier: entry identifiers of KDB 1.x, cipher identifiers of KDBX.
class UUID : public ByteBuffer {
 public:
  // A fresh random (version 4) UUID.
  UUID();
  // The given 16 bytes.
  explicit UUID(const std::array<uint8_t, 16>& bytes);
  // Reads 16 bytes from the source; missing bytes stay zero.
  explicit UUID(InputDataSource& dataSource) : ByteBuffer(16, dataSource) {}

  // Copies the 16 bytes; raises "IllegalArgumentException" when length < 16.
  void getBytes(uint8_t* destination, uint32_t length) const;
  // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", bytes in stored order.
  std::string description() const override;

  // Base64 of a new random UUID (24 characters ending in "==").
  static std::string GetNewUUIDBase64();
  // The KDBX cipher identifier of AES-256: 31C1F2E6-BF71-4350-BE58-05216AFC5AFF.
  static const UUID& getAESUUID();
};

}  // namespace corvane
