#pragma once

#include <array>

#include "core/kdb4/Kdf.h"

namespace corvane {

// AES-KDF in a KDBX 4 header: the composite key encrypted R times with
// AES-256-ECB under the 32-byte seed S, then hashed with SHA-256.
class AesKdf : public Kdf {
 public:
  // The identifier KDBX 4 writers use, and the one of the 3.1 transform, which names the same derivation.
  static constexpr std::array<uint8_t, 16> kUuid = {0x7C, 0x02, 0xBB, 0x82, 0x79, 0xA7, 0x4A, 0xC0,
                                                    0x92, 0x7D, 0x11, 0x4A, 0x00, 0x64, 0x82, 0x38};
  static constexpr std::array<uint8_t, 16> kUuidKdbx3 = {0xC9, 0xD9, 0xF3, 0x9A, 0x62, 0x8A, 0x44, 0x60,
                                                         0xBF, 0x74, 0x0D, 0x08, 0xC1, 0x8A, 0x4F, 0xEA};
  static constexpr const char* kRounds = "R";
  static constexpr const char* kSeed = "S";

  // Parameters checked as Kdf::fromParameters describes.
  AesKdf(VariantDictionary parameters, const Limits& limits);
  // New parameters: the KDBX 4 identifier, `rounds` and a random seed.
  static VariantDictionary newParameters(uint64_t rounds);

  platform::SecretBytes transform(const platform::SecretBytes& compositeKey) const override;
  void reseed() override { reseedBytes(kSeed); }
  std::unique_ptr<Kdf> clone() const override { return std::unique_ptr<Kdf>(new AesKdf(*this)); }
  uint64_t rounds() const { return rounds_; }

 private:
  AesKdf(const AesKdf&) = default;
  uint64_t rounds_ = 0;
};

}  // namespace corvane
