#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace corvane {

// A 16-byte identifier: entry identifiers of KDB 1.x, cipher identifiers of KDBX.
class UUID {
 public:
  // A fresh random (version 4) UUID.
  UUID();
  // The given 16 bytes.
  explicit UUID(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}
  // Reads 16 bytes with one readBytes(destination, length) call on the
  // source; missing bytes stay zero.
  template <class Source>
    requires requires(Source& s, uint8_t* d) { s.readBytes(d, 16u); }
  explicit UUID(Source& dataSource) : bytes_{} {
    dataSource.readBytes(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  }

  const uint8_t* _bytes() const { return bytes_.data(); }
  std::span<const uint8_t> span() const { return bytes_; }
  bool isEqual(const UUID& other) const { return bytes_ == other.bytes_; }
  bool operator==(const UUID& other) const { return isEqual(other); }

  // Copies the 16 bytes; raises "IllegalArgumentException" when length < 16.
  void getBytes(uint8_t* destination, uint32_t length) const;
  // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", bytes in stored order.
  std::string description() const;

  // Base64 of a new random UUID (24 characters ending in "==").
  static std::string GetNewUUIDBase64();
  // The KDBX cipher identifier of AES-256: 31C1F2E6-BF71-4350-BE58-05216AFC5AFF.
  static const UUID& getAESUUID();

 private:
  std::array<uint8_t, 16> bytes_;
};

}  // namespace corvane
