#pragma once

#include <array>
#include <cstdint>

#include "core/kdb4/Kdf.h"

namespace corvane {

// Argon2d or Argon2id (libargon2, every lane on a thread of its own) with the
// salt S, parallelism P, memory M (bytes), iterations I, version V and the
// optional secret K and associated data A of the KDF parameters.
class Argon2Kdf : public Kdf {
 public:
  static constexpr std::array<uint8_t, 16> kUuidArgon2d = {0xEF, 0x63, 0x6D, 0xDF, 0x8C, 0x29, 0x44, 0x4B,
                                                           0x91, 0xF7, 0xA9, 0xA4, 0x03, 0xE3, 0x0A, 0x0C};
  static constexpr std::array<uint8_t, 16> kUuidArgon2id = {0x9E, 0x29, 0x8B, 0x19, 0x56, 0xDB, 0x47, 0x73,
                                                            0xB2, 0x3D, 0xFC, 0x3E, 0xC6, 0xF0, 0xA1, 0xE6};
  static constexpr const char* kSalt = "S";
  static constexpr const char* kParallelism = "P";
  static constexpr const char* kMemory = "M";
  static constexpr const char* kIterations = "I";
  static constexpr const char* kVersion = "V";
  static constexpr const char* kSecretKey = "K";
  static constexpr const char* kAssociatedData = "A";

  // The most lanes (and so threads) a file may ask for.
  static constexpr uint32_t kMaxLanes = 256;
  // The most work (memory in KiB times iterations) a file may ask for: far
  // beyond any real setting (64 MiB with 10 iterations is 2^19.3), short of
  // hours of derivation.
  static constexpr uint64_t kMaxWorkKiB = 1ull << 32;

  enum class Variant { D, ID };

  // Parameters checked as Kdf::fromParameters describes.
  Argon2Kdf(Variant variant, VariantDictionary parameters, const Limits& limits);
  static VariantDictionary newParameters(Variant variant, uint64_t memoryBytes, uint64_t iterations,
                                         uint32_t parallelism);

  // The iterations that make one derivation with this memory and parallelism
  // take about `seconds` on this machine (at least 1), measured with one and with three passes.
  static uint64_t calibrateIterations(Variant variant, uint64_t memoryBytes, uint32_t parallelism, double seconds);

  platform::SecretBytes transform(const platform::SecretBytes& compositeKey) const override;
  void reseed() override { reseedBytes(kSalt); }
  std::unique_ptr<Kdf> clone() const override { return std::unique_ptr<Kdf>(new Argon2Kdf(*this)); }

  Variant variant() const { return variant_; }
  uint64_t memoryBytes() const { return memoryKiB_ * 1024; }
  uint64_t iterations() const { return iterations_; }
  uint32_t parallelism() const { return parallelism_; }

 private:
  Argon2Kdf(const Argon2Kdf&) = default;

  Variant variant_;
  uint32_t parallelism_ = 0;
  uint64_t memoryKiB_ = 0;
  uint64_t iterations_ = 0;
  uint32_t version_ = 0;
};

}  // namespace corvane
