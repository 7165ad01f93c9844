#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/kdb4/HmacSha256.h"
#include "core/kdb4/Kdbx4Keys.h"

namespace corvane {

class InputDataSource;
class OutputStream;

// The outer header of a KDBX 4.x file: after the signatures the version, then
// fields of (id: 8 bits, length: 32 bits, data) ended by field 0, then the
// SHA-256 of everything from the first signature byte to the end field, then
// its HMAC-SHA-256 under the header's block key.
struct Kdbx4Header {
  static constexpr uint32_t kMajorVersionMask = 0xFFFF0000;
  static constexpr uint32_t kVersion4 = 0x00040000;
  static constexpr uint32_t kVersion41 = 0x00040001;

  enum Field : uint8_t {
    kEndOfHeader = 0,
    kComment = 1,
    kCipherID = 2,
    kCompressionFlags = 3,
    kMasterSeed = 4,
    kEncryptionIV = 7,
    kKdfParameters = 11,
    kPublicCustomData = 12,
  };
  enum class Cipher { Aes256, ChaCha20 };
  static constexpr std::array<uint8_t, 16> kAesUuid = {0x31, 0xC1, 0xF2, 0xE6, 0xBF, 0x71, 0x43, 0x50,
                                                       0xBE, 0x58, 0x05, 0x21, 0x6A, 0xFC, 0x5A, 0xFF};
  static constexpr std::array<uint8_t, 16> kChaCha20Uuid = {0xD6, 0x03, 0x8A, 0x2B, 0x8B, 0x6F, 0x4C, 0xB5,
                                                            0xA5, 0x24, 0x33, 0x9A, 0x31, 0xDB, 0xB5, 0x9A};
  static constexpr uint32_t kCompressionNone = 0;
  static constexpr uint32_t kCompressionGzip = 1;

  uint32_t signature2 = 0xB54BFB67;
  uint32_t version = kVersion4;
  Cipher cipher = Cipher::Aes256;
  uint32_t compression = kCompressionGzip;
  std::vector<uint8_t> masterSeed;
  std::vector<uint8_t> encryptionIV;
  std::vector<uint8_t> kdfParameters;                    // a VariantDictionary, read later
  std::optional<std::vector<uint8_t>> publicCustomData;  // a VariantDictionary, kept as it is

  // The header bytes from the first signature byte to the end of the end field
  // (what the SHA-256 and the HMAC cover), as read or as serialize() made them.
  std::vector<uint8_t> bytes;
  // The HMAC stored after the header (reading only).
  HmacSha256::Tag storedHmac{};

  // Reads the header from the version on (the source just after the
  // signatures) through the stored SHA-256 and HMAC, checking each field as
  // it is met and the SHA-256 at the end. The field data is not interpreted
  // beyond its form (the KDF parameters are read later). Failures:
  // "Unsupported"/"UnsupportedVersion" for a major version other than 4;
  // "InvalidHeader" with "TruncatedHeader", "InvalidField" (an id 4.x does not
  // have), "InvalidCipherId", "InvalidCompression", "InvalidMasterSeed",
  // "InvalidEncryptionIV", "InvalidHeaderHash"; "Unsupported"/"UnsupportedCipher";
  // "Unsupported"/"UnsupportedKdf" when there are no KDF parameters.
  // afterVersion runs once the version is known to be 4.x, before any field is read.
  static Kdbx4Header read(InputDataSource& source, uint32_t signature2,
                          const std::function<void()>& afterVersion = {});

  // Fills `bytes` with the signatures, version and fields 2, 3, 4, 7, 11, 12 (when present) and 0.
  void serialize();
  // SHA-256 of `bytes`.
  std::array<uint8_t, 32> hash() const;
  // HMAC-SHA-256 of `bytes` under the header's block key.
  HmacSha256::Tag hmac(const Kdbx4Keys& keys) const;
  size_t ivSize() const { return cipher == Cipher::ChaCha20 ? 12 : 16; }
};

}  // namespace corvane
