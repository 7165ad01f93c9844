#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/ByteBuffer.h"

namespace corvane {

// Turns a master password and an optional key file into the 32-byte final key
// of both formats: hash, combine with the key file, stretch with AES rounds
// under the transform seed, hash, then hash with the master seed.
class KdbPassword {
 public:
  // Receives the stretching progress as "%f" text ("0.500000"), on the deriving thread.
  using ProgressReport = std::function<void(const std::string& fraction)>;

  const ByteBuffer& _masterSeed() const { return masterSeed_; }
  void set_masterSeed(ByteBuffer seed) { masterSeed_ = std::move(seed); }
  const ByteBuffer& _transformSeed() const { return transformSeed_; }
  void set_transformSeed(ByteBuffer seed) { transformSeed_ = std::move(seed); }
  uint64_t _rounds() const { return rounds_; }
  void set_rounds(uint64_t rounds) { rounds_ = rounds; }
  void setProgressReport(ProgressReport report) { progress_ = std::move(report); }

  // coding: Utils::kWindowsCP1252StringEncoding (KDB 1.x) or kUTF8StringEncoding (KDBX).
  // kdbVersion: 3 or 4. keyfile: used only when a file exists at the path.
  ByteBuffer createFinalKey32ForPasssword(const std::string& password, uint32_t coding, int kdbVersion,
                                          const std::optional<std::string>& keyfile) const;

  // The stretching step: encrypts the 32 bytes at key in place `_rounds` times
  // and writes their SHA-256 to result.
  void transformKeyHash(uint8_t* key, uint8_t* result) const;

  // The 32-byte key a key file contributes; nullopt when no file exists at the path.
  static std::optional<std::array<uint8_t, 32>> keyFileKey(const std::string& path);

 private:
  ByteBuffer masterSeed_;
  ByteBuffer transformSeed_{32};
  uint64_t rounds_ = 0;
  ProgressReport progress_;
};

}  // namespace corvane
