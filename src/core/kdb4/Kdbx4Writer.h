#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/KdbWriter.h"
#include "core/kdb4/Kdb4Tree.h"
#include "core/kdb4/Kdbx4Settings.h"
#include "platform/SecretBytes.h"

namespace corvane {

// Saves a tree as KDBX 4: the outer header with its SHA-256 and HMAC, then
// inner header and XML through gzip (when the settings say so), AES-256-CBC
// or ChaCha20 and HMAC blocks into memory, then the file replaced
// atomically. Every save draws a new master seed, IV, KDF seed and inner
// stream key; the inner stream is always ChaCha20.
class Kdbx4Writer : public KdbWriter {
 public:
  // New databases: Argon2id with 64 MiB and 2 lanes.
  static constexpr uint64_t kNewMemoryBytes = 64ull << 20;
  static constexpr uint32_t kNewParallelism = 2;
  static constexpr double kNewDerivationSeconds = 1.0;
  // However busy the machine is while it measures, no fewer iterations than this.
  static constexpr uint64_t kNewMinimumIterations = 2;

  // settings.kdf must be set.
  explicit Kdbx4Writer(Kdbx4Settings settings);
  // The settings of a new database: KDBX 4.0, AES-256, gzip, Argon2id with
  // the iterations that take about kNewDerivationSeconds on this machine
  // (at least kNewMinimumIterations).
  static Kdbx4Settings newDatabaseSettings();

  // tree must be a KDBX tree (std::invalid_argument otherwise).
  std::vector<uint8_t> serialize(KdbTree& tree, const CompositeKey& key) override;
  // Raises "IOError"/"Failed to write file" when the file cannot be written
  // (the old file stays as it was).
  void persist(KdbTree& tree, const std::string& file, const CompositeKey& key) override;
  const platform::SecretBytes& transformedKey() const override { return transformedKey_; }
  KdbFormat format() const override { return KdbFormat::Kdbx4; }

  const Kdbx4Settings& settings() const { return settings_; }
  // A new database: root "General" with the default groups, in the KDBX 4 format.
  static std::unique_ptr<KdbTree> newTree();

 private:
  Kdbx4Settings settings_;
  platform::SecretBytes transformedKey_;
};

}  // namespace corvane
