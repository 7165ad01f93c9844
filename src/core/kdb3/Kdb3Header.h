#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane {

class InputDataSource;

// The 124-byte KDB 1.x header: its fields and where they sit. Reader,
// writer and tests share these offsets.
struct Kdb3Header {
  static constexpr size_t kSize = 124;
  static constexpr size_t kSignature1Offset = 0;
  static constexpr size_t kSignature2Offset = 4;
  static constexpr size_t kFlagsOffset = 8;
  static constexpr size_t kVersionOffset = 12;
  static constexpr size_t kMasterSeedOffset = 16;       // 16 bytes
  static constexpr size_t kEncryptionIVOffset = 32;     // 16 bytes
  static constexpr size_t kGroupCountOffset = 48;
  static constexpr size_t kEntryCountOffset = 52;
  static constexpr size_t kContentHashOffset = 56;      // 32 bytes: SHA-256 of the plain body
  static constexpr size_t kTransformSeedOffset = 88;    // 32 bytes
  static constexpr size_t kTransformRoundsOffset = 120;

  uint32_t signature1 = 0;
  uint32_t signature2 = 0;
  uint32_t flags = 0;
  uint32_t version = 0;
  std::array<uint8_t, 16> masterSeed{};
  std::array<uint8_t, 16> encryptionIV{};
  uint32_t groupCount = 0;
  uint32_t entryCount = 0;
  std::array<uint8_t, 32> contentHash{};
  std::array<uint8_t, 32> transformSeed{};
  uint32_t transformRounds = 0;

  static Kdb3Header decode(std::span<const uint8_t, kSize> bytes);
  // The fields after the two signatures, from a source positioned just after
  // them; bytes the source does not deliver count as zero.
  static Kdb3Header readAfterSignature(InputDataSource& source);
  std::array<uint8_t, kSize> encode() const;
};

}  // namespace corvane
