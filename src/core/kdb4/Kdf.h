#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/KdbPassword.h"
#include "core/kdb4/VariantDictionary.h"
#include "platform/SecretBytes.h"

namespace corvane {

// The key derivation of a KDBX 4 file, named and parameterised by the KDF
// parameters of its header ($UUID and the derivation's own items).
class Kdf {
 public:
  static constexpr const char* kUuidKey = "$UUID";

  // Limits a file cannot exceed. Both are checked before anything is
  // allocated or derived.
  struct Limits {
    uint64_t maxRounds = UINT64_MAX;        // AES-KDF rounds and Argon2 iterations
    uint64_t maxMemoryBytes = 4ull << 30;   // Argon2 memory
  };

  virtual ~Kdf() = default;

  // The derivation the parameters name, its parameters checked:
  // "Unsupported"/"UnsupportedKdf" for a missing or unknown $UUID,
  // "InvalidHeader"/"InvalidKdfParameters" for a parameter that is missing,
  // of the wrong type or out of the derivation's range,
  // "Unsupported"/"UnsupportedKdfParameters" for values beyond the limits,
  // "Unsupported"/"TooManyRounds" for AES-KDF rounds beyond the limit.
  static std::unique_ptr<Kdf> fromParameters(const VariantDictionary& parameters, const Limits& limits);

  // The 32-byte transformed key of a 32-byte composite key.
  virtual platform::SecretBytes transform(const platform::SecretBytes& compositeKey) const = 0;
  // The parameters as read (or as last reseeded), for writing back.
  const VariantDictionary& parameters() const { return parameters_; }
  // A fresh random seed or salt of the same length, for a save.
  virtual void reseed() = 0;
  virtual std::unique_ptr<Kdf> clone() const = 0;

  void setProgressReport(KdbPassword::ProgressReport report) { progress_ = std::move(report); }

 protected:
  explicit Kdf(VariantDictionary parameters) : parameters_(std::move(parameters)) {}
  void reseedBytes(const char* key);

  VariantDictionary parameters_;
  KdbPassword::ProgressReport progress_;
};

}  // namespace corvane
