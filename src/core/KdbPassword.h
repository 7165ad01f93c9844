#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/SecretBytes.h"
#include "platform/SecretText.h"

namespace corvane {

// Turns a master password and an optional key file into the 32-byte keys of
// both formats: the composite key (password hash combined with the key-file
// key), the transformed key (composite stretched with AES rounds under the
// transform seed, then hashed) and the final key (hash of master seed and
// transformed key).
class KdbPassword {
 public:
  // Receives the stretching progress as "%f" text ("0.500000"), on the deriving thread.
  using ProgressReport = std::function<void(const std::string& fraction)>;

  const platform::SecretBytes& _masterSeed() const { return masterSeed_; }
  void set_masterSeed(platform::SecretBytes seed) { masterSeed_ = std::move(seed); }
  const platform::SecretBytes& _transformSeed() const { return transformSeed_; }
  void set_transformSeed(platform::SecretBytes seed) { transformSeed_ = std::move(seed); }
  uint64_t _rounds() const { return rounds_; }
  void set_rounds(uint64_t rounds) { rounds_ = rounds; }
  void setProgressReport(ProgressReport report) { progress_ = std::move(report); }

  // coding: Utils::kWindowsCP1252StringEncoding (KDB 1.x) or kUTF8StringEncoding (KDBX).
  // kdbVersion: 3 or 4. keyfile: used only when a file exists at the path.
  static platform::SecretBytes compositeKey(const platform::SecretText& password, uint32_t coding, int kdbVersion,
                                            const std::optional<std::string>& keyfile);
  // The stretched and hashed composite key.
  platform::SecretBytes transformedKey(const platform::SecretBytes& composite) const;
  // SHA-256 of the master seed followed by the transformed key.
  platform::SecretBytes finalKey(const platform::SecretBytes& transformed) const;
  // All three steps at once.
  platform::SecretBytes createFinalKey32ForPassword(const platform::SecretText& password, uint32_t coding,
                                                    int kdbVersion, const std::optional<std::string>& keyfile) const;

  // The stretching step: encrypts the 32 bytes at key in place `_rounds` times
  // and writes their SHA-256 to result.
  void transformKeyHash(uint8_t* key, uint8_t* result) const;

  // The 32-byte key a key file contributes; nullopt when no file exists at the path.
  static std::optional<platform::SecretBytes> keyFileKey(const std::string& path);

 private:
  platform::SecretBytes masterSeed_;
  platform::SecretBytes transformSeed_{32};
  uint64_t rounds_ = 0;
  ProgressReport progress_;
};

}  // namespace corvane
